// The conventions every endpoint relies on: error answers, validation lists, the failure
// handler's texts, the page at "/", the web UI folder and its fallback, cross-origin
// grants and the Host check.
#include "http/validation.hpp"
#include "support/peak_memory.hpp"
#include "support/raw_connection.hpp"
#include "support/test_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace orvane {
namespace {
namespace fs = std::filesystem;
using testing::peak_resident_kib;
using testing::RawConnection;
using testing::reset_peak_resident;
using testing::TestServer;

// Without a default a field is required, so leaving out the name is an error, while a missing
// count becomes 1.
const models::Record ECHO_RECORD{"EchoRequest",
                                 {{"name", models::Kind::Text, false, std::nullopt},
                                  {"count", models::Kind::Integer, false, json::Value(1)}}};

// The prefixes add up when one router includes another: "/api", "/things" and "/echo" are served
// as /api/things/echo.
http::Router test_routes() {
    http::Router area("/things");
    area.post("/echo", [](const http::Request& request) {
        return http::Response::json(http::body_record(request, ECHO_RECORD));
    });
    // The last argument raises the body limit for this route alone. The handler answers the size
    // it received, which lets a test see that a large body arrived whole.
    area.post(
        "/document",
        [](const http::Request& request) { return http::Response::json(json::Value(request.body.size())); },
        http::MAX_PAYLOAD_BYTES);
    area.get("/query", [](const http::Request& request) {
        return http::Response::json(http::query_record(request, ECHO_RECORD));
    });
    // The request's X-Text header becomes the text of the exception, so a test picks the failure
    // text with each request.
    area.get("/fail", [](const http::Request& request) -> http::Response {
        throw RuntimeFailure(request.header("X-Text"));
    });
    // An HttpError brings its own status and detail, unlike the RuntimeFailure above, which ends
    // as a 500.
    area.get("/missing", [](const http::Request&) -> http::Response { throw HttpError(404, "Project not found"); });
    http::Router api("/api");
    api.include(area);
    return api;
}

// Each test passes a name of its own, so servers of different tests do not share files. The
// streams are temporaries that close at the end of their statements, so the contents are written
// out before the path is returned.
fs::path make_dist(const std::string& name, bool with_index) {
    fs::path dist = fs::temp_directory_path() / name;
    fs::create_directories(dist / "assets");
    std::ofstream(dist / "assets" / "app.js") << "console.log(1)";
    if (with_index) std::ofstream(dist / "index.html") << "<html>web ui</html>";
    return dist;
}

// The folder need not exist when the server starts. The single origin given here is the one the
// cross-origin tests below expect to be granted.
std::unique_ptr<TestServer> serve(const fs::path& dist) {
    http::AppOptions options{dist, {"http://127.0.0.1:8010"}};
    return std::make_unique<TestServer>(std::make_unique<http::App>(options, test_routes()));
}

TEST(HttpConventions, UnknownApiPathsAndMethods) {
    auto server = serve(make_dist("dist-a", true));
    auto unknown = server->get("/api/nonexistent");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body, R"({"detail":"Not Found"})");

    // Unknown under /api/ whatever the method, even with the web UI's files mounted.
    EXPECT_EQ(server->send("POST", "/api/nonexistent", "{}", "application/json").status, 404);

    // The path is known but registered for POST only, which gives 405 where an unknown path gives
    // 404.
    auto wrong_method = server->send("DELETE", "/api/things/echo", "", "");
    EXPECT_EQ(wrong_method.status, 405);
    EXPECT_EQ(wrong_method.body, R"({"detail":"Method Not Allowed"})");

    auto raised = server->get("/api/things/missing");
    EXPECT_EQ(raised.status, 404);
    EXPECT_EQ(raised.body, R"({"detail":"Project not found"})");
}

TEST(HttpConventions, ValidationListsEveryProblem) {
    auto server = serve(make_dist("dist-b", true));
    // The unknown key "extra" is dropped without an error, and the missing count is filled in with
    // its default of 1.
    auto ok = server->post("/api/things/echo", json::Object{{"name", "x"}, {"extra", 1}});
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, R"({"name":"x","count":1})");

    // One body with two faults: the name is missing and the count is a text. Both are reported
    // together, in the order of the record's fields, so the client need not send again to learn of
    // the second.
    auto bad = server->post("/api/things/echo", json::Object{{"count", "many"}});
    ASSERT_EQ(bad.status, 422);
    json::Value answer = bad.json();
    const auto& problems = answer.at("detail").as_array();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].at("loc"), (json::Array{"body", "name"}));
    EXPECT_EQ(problems[0].at("type"), "missing");
    EXPECT_EQ(problems[1].at("loc"), (json::Array{"body", "count"}));

    // A body that does not parse is answered in the same form as one with wrong fields, a 422
    // whose detail is a list.
    auto not_json = server->send("POST", "/api/things/echo", "{nope", "application/json");
    EXPECT_EQ(not_json.status, 422);
    EXPECT_TRUE(not_json.json().at("detail").is_array());

    // A form post from another site cannot reach an endpoint that takes JSON.
    auto form = server->send("POST", "/api/things/echo", R"({"name":"x"})", "text/plain");
    EXPECT_EQ(form.status, 422);

    // Query values arrive as text, so "7" has to be converted to the number 7 for a field of kind
    // Integer.
    auto query = server->get("/api/things/query?name=a&count=7");
    EXPECT_EQ(query.body, R"({"name":"a","count":7})");
    EXPECT_EQ(server->get("/api/things/query").status, 422);
}

// A NUL in a text would cut a path short where the system reads it; every record refuses it.
TEST(HttpConventions, TextsWithANulCharacterAreRefused) {
    auto server = serve(make_dist("dist-k", true));
    const std::string refused = R"({"detail":"'name' must not contain a NUL character."})";
    // The NUL stands alone, at the end and in the middle of a path. The last query also carries a
    // valid count, which does not change the answer.
    for (std::string query : {"name=%00", "name=a%00", "name=%2Fphotos%00%2Fx&count=2"}) {
        auto answer = server->get("/api/things/query?" + query);
        EXPECT_EQ(answer.status, 400) << query;
        EXPECT_EQ(answer.body, refused) << query;
    }
    // The length of 3 is needed: built from the literal alone, the string would stop at the NUL
    // and hold just "a".
    auto body = server->post("/api/things/echo", json::Object{{"name", std::string("a\0b", 3)}});
    EXPECT_EQ(body.status, 400);
    EXPECT_EQ(body.body, refused);
    // Other control characters pass; %01 is taken as part of the name.
    EXPECT_EQ(server->get("/api/things/query?name=a%01b").status, 200);
}

TEST(HttpConventions, UnhandledFailureTexts) {
    auto server = serve(make_dist("dist-c", true));
    struct Case {
        std::string text;
        std::string detail;
    };
    const std::string generic = "An unexpected server error occurred. Please try again.";
    // A plain text such as "disk is full" reaches the client as it is. The empty text and the
    // three that tell of the server's insides, among them a file path, are replaced by the generic
    // sentence.
    for (const Case& c : std::vector<Case>{{"disk is full", "disk is full"},
                                           {"", generic},
                                           {"cannot open /data/online/x.jpg", generic},
                                           {"Pipeline stalled", generic},
                                           {"see TRACEBACK above", generic}}) {
        auto answer = server->get("/api/things/fail", {{"X-Text", c.text}});
        EXPECT_EQ(answer.status, 500) << c.text;
        EXPECT_EQ(answer.json().at("detail"), c.detail.c_str()) << c.text;
    }
}

TEST(HttpConventions, WebUiFolderAndFallback) {
    auto server = serve(make_dist("dist-d", true));
    EXPECT_EQ(server->get("/").body, "<html>web ui</html>");
    // No file stands behind this path, so the index page is answered and the web UI can handle the
    // address itself.
    EXPECT_EQ(server->get("/projects/123").body, "<html>web ui</html>");
    // Without a trailing slash this is not a path under /api/, so it gets the index page and not
    // the JSON 404.
    EXPECT_EQ(server->get("/api").body, "<html>web ui</html>");
    auto script = server->get("/assets/app.js");
    EXPECT_EQ(script.body, "console.log(1)");
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and lets a charset follow.
    EXPECT_EQ(script.header("Content-Type").rfind("text/javascript", 0), 0u);
    // A folder is answered with the index page, not with a listing of its files.
    EXPECT_EQ(server->get("/assets/").body, "<html>web ui</html>");
    // A path that climbs out of the web UI folder ends at the fallback too and never yields the
    // file it names.
    EXPECT_EQ(server->get("/assets/../../etc/passwd").body, "<html>web ui</html>");
    EXPECT_EQ(server->send("HEAD", "/assets/app.js", "", "").status, 200);
    // Answers to a client on the same machine go out uncompressed, whatever it accepts.
    auto accepted = server->get("/assets/app.js", {{"Accept-Encoding", "br, gzip"}});
    EXPECT_EQ(accepted.header("Content-Encoding"), "");
    EXPECT_EQ(accepted.body, "console.log(1)");
}

TEST(HttpConventions, SetupPageWithoutWebUi) {
    fs::path dist = fs::temp_directory_path() / "dist-absent";
    auto server = serve(dist);
    auto page = server->get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<title>Orvane - Workspace Setup</title>"), std::string::npos);
    EXPECT_NE(page.body.find("Orvane Shell"), std::string::npos);
    // With no index page to fall back on, an unknown path outside /api/ gets the same JSON 404 as
    // one inside it.
    auto other = server->get("/projects/123");
    EXPECT_EQ(other.status, 404);
    EXPECT_EQ(other.body, R"({"detail":"Not Found"})");

    // Built after start-up: "/" and the fallback find it, other files stay unserved.
    make_dist("dist-absent", true);
    EXPECT_EQ(server->get("/").body, "<html>web ui</html>");
    EXPECT_EQ(server->get("/assets/app.js").body, "<html>web ui</html>");
}

TEST(HttpConventions, CrossOriginGrantsAndHostCheck) {
    auto server = serve(make_dist("dist-e", true));
    // Before a JSON post to another origin a browser sends this OPTIONS request and goes on only
    // if the answer grants the origin, the method and the headers. The origin is repeated by name
    // because browsers reject a "*" together with credentials.
    auto preflight = server->send("OPTIONS", "/api/things/echo", "", "",
                                  {{"Origin", "http://127.0.0.1:8010"},
                                   {"Access-Control-Request-Method", "POST"},
                                   {"Access-Control-Request-Headers", "content-type"}});
    EXPECT_EQ(preflight.status, 200);
    EXPECT_EQ(preflight.header("Access-Control-Allow-Origin"), "http://127.0.0.1:8010");
    EXPECT_EQ(preflight.header("Access-Control-Allow-Credentials"), "true");
    EXPECT_EQ(preflight.header("Access-Control-Allow-Headers"), "content-type");

    // For an origin that is not on the list the preflight fails and carries no grant.
    auto foreign = server->send("OPTIONS", "/api/things/echo", "", "",
                                {{"Origin", "http://evil.example"}, {"Access-Control-Request-Method", "POST"}});
    EXPECT_EQ(foreign.status, 400);
    EXPECT_EQ(foreign.header("Access-Control-Allow-Origin"), "");

    auto granted = server->get("/api/things/query?name=a", {{"Origin", "http://127.0.0.1:8010"}});
    EXPECT_EQ(granted.header("Access-Control-Allow-Origin"), "http://127.0.0.1:8010");
    // A simple GET from an unlisted origin is still served. What is withheld is the grant header,
    // without which the browser does not let the page read the answer.
    auto other = server->get("/api/things/query?name=a", {{"Origin", "http://evil.example"}});
    EXPECT_EQ(other.status, 200);
    EXPECT_EQ(other.header("Access-Control-Allow-Origin"), "");

    auto rebound = server->get("/api/things/query?name=a", {{"Host", "evil.example:8010"}});
    EXPECT_EQ(rebound.status, 403);
    auto by_name = server->get("/api/things/query?name=a",
                               {{"Host", "localhost:" + std::to_string(server->port())}});
    EXPECT_EQ(by_name.status, 200);
}

// Pages of other web sites reach the loopback with the photographer's rights through
// <img>, <form> and fetch; their browsers say so in Sec-Fetch-Site.
TEST(HttpConventions, RequestsFromOtherSitesAreRefused) {
    auto server = serve(make_dist("dist-f", true));
    struct Case {
        httplib::Headers headers;
        int status;
    };
    // The value is compared without regard to case, as "Cross-Site" shows. The last two cases
    // differ only in their Origin: a granted one outweighs "cross-site", another does not.
    const std::vector<Case> cases = {
        {{}, 200},  // scripts and tests send no fetch metadata
        {{{"Sec-Fetch-Site", "none"}}, 200},  // a typed address, the window's first page
        {{{"Sec-Fetch-Site", "same-origin"}}, 200},
        {{{"Sec-Fetch-Site", "cross-site"}}, 403},
        {{{"Sec-Fetch-Site", "same-site"}}, 403},
        {{{"Sec-Fetch-Site", "Cross-Site"}}, 403},
        {{{"Sec-Fetch-Site", "cross-site"}, {"Origin", "http://evil.example"}}, 403},
        {{{"Sec-Fetch-Site", "cross-site"}, {"Origin", "http://127.0.0.1:8010"}}, 200},  // a granted origin
    };
    // An API route, a file of the web UI and the index page are all tried, since the rule must
    // hold however a request is answered.
    for (const auto& path : {"/api/things/query?name=a", "/assets/app.js", "/"}) {
        for (size_t i = 0; i < cases.size(); ++i) {
            auto answer = server->get(path, cases[i].headers);
            EXPECT_EQ(answer.status, cases[i].status) << path << " case " << i;
            if (cases[i].status == 403) {
                EXPECT_EQ(answer.body, R"({"detail":"Requests from other web sites are not accepted"})");
            }
        }
    }
    // Without the header the same post gets 422 for its content type. The 403 here shows that the
    // origin of a request is judged before its body is validated.
    auto form_post = server->send("POST", "/api/things/echo", R"({"name":"x"})", "text/plain",
                                  {{"Sec-Fetch-Site", "cross-site"}});
    EXPECT_EQ(form_post.status, 403);
}

TEST(HttpConventions, EveryAnswerForbidsFramingAndSniffing) {
    auto server = serve(make_dist("dist-g", true));
    // Besides the page, a file and a route, the list holds a 404 and both kinds of 403, because
    // refusals must carry these headers as well.
    for (const auto& answer : {server->get("/"), server->get("/assets/app.js"), server->get("/api/things/query?name=a"),
                               server->get("/api/nonexistent"), server->get("/", {{"Sec-Fetch-Site", "cross-site"}}),
                               server->get("/", {{"Host", "evil.example"}})}) {
        EXPECT_EQ(answer.header("X-Frame-Options"), "DENY");
        EXPECT_EQ(answer.header("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(answer.header("Referrer-Policy"), "no-referrer");
        std::string policy = answer.header("Content-Security-Policy");
        EXPECT_THAT(policy, ::testing::HasSubstr("frame-ancestors 'none'"));
        EXPECT_THAT(policy, ::testing::HasSubstr("default-src 'self'"));
    }
}

// Builds the head alone. The length is only announced, so a test can claim a body that it never
// sends. Text in extra must be whole header lines, each ending in \r\n, because the blank line
// that closes the head follows it directly.
std::string request_head(int port, const std::string& method, const std::string& path,
                         const std::string& content_type, size_t length, const std::string& extra = "") {
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nContent-Type: " + content_type + "\r\nContent-Length: " + std::to_string(length) + "\r\n" +
           extra + "\r\n";
}

// A percent-encoded byte may decode to text that is not UTF-8: refused as the client's
// fault, before any route sees it.
TEST(HttpConventions, AQueryThatIsNotUtf8IsRefused) {
    auto server = serve(make_dist("dist-q", true));
    // The byte ff never occurs in UTF-8, c3 opens a two-byte sequence that is cut off here, and
    // the third query has its bad byte in the key instead of the value.
    for (const std::string query : {"name=%ff", "name=a%c3", "na%ffme=a"}) {
        auto answer = server->get("/api/things/query?" + query);
        EXPECT_EQ(answer.status, 400) << query;
        EXPECT_THAT(answer.json().at("detail").as_string().c_str(), ::testing::HasSubstr("is not valid UTF-8 text."));
    }
    // The same c3 followed by a9 is a complete character and is accepted.
    EXPECT_EQ(server->get("/api/things/query?name=%c3%a9").status, 200);
}

// Only the routes that take whole documents take bodies of a document's size.
TEST(HttpConventions, ABodyAboveItsRoutesLimitIsRefusedFromItsHeaders) {
    auto server = serve(make_dist("dist-h", true));
    struct Case {
        std::string path;
        size_t length;
        std::string limit_text;
    };
    // Each length is a single byte over the limit of its route, so the test also pins down where
    // the limit lies.
    for (const Case& c : {Case{"/api/things/echo", http::MAX_BODY_BYTES + 1, "16 MiB"},
                          Case{"/api/things/document", http::MAX_PAYLOAD_BYTES + 1, "128 MiB"}}) {
        RawConnection connection(server->port());
        connection.write(request_head(server->port(), "POST", c.path, "application/json", c.length));
        std::string answer = connection.read_all();  // no byte of the body was sent
        EXPECT_THAT(answer, ::testing::StartsWith("HTTP/1.1 413")) << c.path;
        EXPECT_THAT(answer, ::testing::HasSubstr(R"({"detail":"The request body is larger than the )" + c.limit_text +
                                                 R"( this server accepts."})"));
        EXPECT_THAT(answer, ::testing::HasSubstr("X-Frame-Options: DENY"));
    }
    // Up to the limit a body is taken.
    EXPECT_EQ(server->post("/api/things/echo", json::Object{{"name", std::string(1 << 20, 'a')}}).status, 200);
    // The text alone is one byte over the general limit, and its JSON form adds two quotes. That
    // is too much for the echo route but well within the limit of this one.
    std::string document = json::to_compact_text(json::Value(std::string(http::MAX_BODY_BYTES + 1, 'a')));
    testing::Answer taken = server->send("POST", "/api/things/document", document, "application/json");
    EXPECT_EQ(taken.status, 200);
    EXPECT_EQ(taken.body, std::to_string(document.size()));
}

// A form post from a page elsewhere carries text/plain, which no endpoint takes: its body is
// never read into memory, however large.
TEST(HttpConventions, ABodyNoEndpointTakesIsNotRead) {
    auto server = serve(make_dist("dist-i", true));
    const size_t size = 96 << 20;
    std::string body(size, 'x');  // touched before the peak is taken
    // The body is left unread for two different reasons: first for its content type alone, then
    // also because the request comes from another site.
    for (const std::string& extra : {std::string(), std::string("Sec-Fetch-Site: cross-site\r\n")}) {
        // The peak only ever grows, so it is reset for each pass; otherwise a high mark left by
        // the first would hide growth in the second.
        reset_peak_resident();
        long long before = peak_resident_kib();
        RawConnection connection(server->port());
        connection.write(request_head(server->port(), "POST", "/api/things/echo", "text/plain", size, extra));
        connection.write(body);
        // Ends the sending side only; the answer can still be read afterwards.
        connection.finish_writing();
        connection.read_all();
        // The server runs in this process, so the test's own copy of the body is already part of
        // the starting value. The allowance is 24 << 10 = 24576 KiB, or 24 MiB, a quarter of what
        // buffering the body would add.
        EXPECT_LT(peak_resident_kib() - before, 24 << 10) << extra;  // KiB; the body is 96 MiB
    }
    // The connection that left its body unread is closed; the server answers the next one.
    RawConnection next(server->port());
    // Two requests go out on one connection. If the server kept it open with "abc" unread, those
    // bytes would run into the next request line as "abcGET" and draw a 400, which the check below
    // rules out.
    next.write(request_head(server->port(), "POST", "/api/things/echo", "text/plain", 3) + "abc");
    next.write(request_head(server->port(), "GET", "/api/things/query?name=a", "text/plain", 0));
    std::string answers = next.read_all();
    EXPECT_THAT(answers, ::testing::StartsWith("HTTP/1.1 422"));
    EXPECT_THAT(answers, ::testing::Not(::testing::HasSubstr("HTTP/1.1 400")));
    EXPECT_EQ(server->get("/api/things/query?name=a").status, 200);
}

// Ranges are not offered: a Range header is ignored and the whole answer is sent.
TEST(HttpConventions, RangesAreIgnored) {
    auto server = serve(make_dist("dist-j", true));
    // The forms are a closed range, an open one, one past the end, a suffix and a pair. A server
    // that honoured ranges would answer 416 to the third, as the file has only 14 bytes.
    for (std::string range : {"bytes=0-3", "bytes=5-", "bytes=1000-2000", "bytes=-3", "bytes=0-1,4-5"}) {
        auto answer = server->get("/assets/app.js", {{"Range", range}});
        EXPECT_EQ(answer.status, 200) << range;
        EXPECT_EQ(answer.body, "console.log(1)") << range;
        EXPECT_EQ(answer.header("Content-Length"), "14") << range;
        EXPECT_EQ(answer.header("Content-Range"), "") << range;
        // Tells clients outright not to ask for parts.
        EXPECT_EQ(answer.header("Accept-Ranges"), "none") << range;
    }
    // A Range header the transport cannot parse is refused before routing, still in the error form.
    auto unparsed = server->get("/assets/app.js", {{"Range", "bytes=x"}});
    EXPECT_EQ(unparsed.status, 416);
    EXPECT_EQ(unparsed.body, R"({"detail":"Range Not Satisfiable"})");
    EXPECT_EQ(unparsed.header("X-Frame-Options"), "DENY");
}

TEST(HttpConventions, AllowedOriginsSetting) {
    // The environment belongs to the whole process, so the variable is removed again before the
    // default is read. The space after the comma must not end up in the second origin.
    setenv("ORVANE_ALLOWED_ORIGINS", "http://a.test, http://b.test", 1);
    EXPECT_EQ(http::allowed_origins_from_environment(), (std::vector<std::string>{"http://a.test", "http://b.test"}));
    unsetenv("ORVANE_ALLOWED_ORIGINS");
    EXPECT_EQ(http::allowed_origins_from_environment(), (std::vector<std::string>{"http://127.0.0.1:8010"}));
}

}  // namespace
}  // namespace orvane
