// Sidecars as other programs read them: written through Exiv2, read back with exiftool.
#include "services/sidecars/sidecar_files.hpp"
#include "services/sidecars/xmp_sidecar.hpp"
#include "support/exiftool.hpp"
#include "support/workspace_files.hpp"
#include "support/xmp_sidecar_text.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace orvane {
namespace {
namespace fs = std::filesystem;
using testing::exiftool_tags;
using testing::parse_plain;
using testing::read_text;
using testing::write_text;

// A sidecar as a raw developer leaves it: develop settings, an edit history, keywords of
// its own and a namespace nobody here knows.
const char* EDITED = R"(<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="Adobe XMP Core 7.0">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:crs="http://ns.adobe.com/camera-raw-settings/1.0/"
    xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/"
    xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:lr="http://ns.adobe.com/lightroom/1.0/"
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:acme="http://example.com/acme/1.0/"
   crs:Version="15.0" crs:Exposure2012="+0.35" crs:Contrast2012="-12" crs:WhiteBalance="Custom"
   crs:Temperature="5600" xmpMM:DocumentID="xmp.did:1234" xmp:Rating="2" acme:Flavour="sour">
   <xmpMM:History>
    <rdf:Seq>
     <rdf:li stEvt:action="saved" stEvt:instanceID="xmp.iid:1" stEvt:when="2024-05-01T10:00:00+02:00"
       stEvt:softwareAgent="Editor 1.0" stEvt:changed="/metadata"/>
     <rdf:li stEvt:action="derived" stEvt:parameters="converted from image/x-canon-cr2 to image/jpeg"/>
    </rdf:Seq>
   </xmpMM:History>
   <crs:ToneCurvePV2012>
    <rdf:Seq><rdf:li>0, 0</rdf:li><rdf:li>128, 140</rdf:li><rdf:li>255, 255</rdf:li></rdf:Seq>
   </crs:ToneCurvePV2012>
   <dc:subject><rdf:Bag><rdf:li>Beach</rdf:li></rdf:Bag></dc:subject>
   <lr:hierarchicalSubject><rdf:Bag><rdf:li>Places|Beach</rdf:li></rdf:Bag></lr:hierarchicalSubject>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
)";

// The photo's name yields both sidecar names the tests expect: IMG_0001.xmp for the Base naming
// and IMG_0001.CR2.xmp for the Full one. Its content is plain text, so nothing here may depend on
// decoding it.
class XmpSidecar : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testing::make_folder("Sidecars");
        photo = folder / "IMG_0001.CR2";
        write_text(photo, "raw bytes");
    }

    fs::path folder;
    fs::path photo;
};

// The photo's sidecars written as the writer does, answering the first.
fs::path write_for(const fs::path& photo, const SidecarMarks& marks, SidecarNaming naming) {
    SidecarUnit unit{photo.parent_path(), {photo.filename().string()}};
    // The naming decides only when no sidecar exists yet; otherwise the existing ones are the
    // targets, two of them when both names are present. The list must not be empty, as its front
    // is returned.
    std::vector<fs::path> targets = sidecar_targets(unit, naming);
    for (const fs::path& target : targets) write_sidecar(unit.source, target, marks);
    return targets.front();
}

// What the photo's newest sidecar says, read as a sidecar never seen before.
SidecarReading read_for(const fs::path& photo) {
    // A sidecar must already be in the folder, as the result of newest_sidecar is unwrapped
    // unchecked.
    SidecarUnit unit{photo.parent_path(), {photo.filename().string()}};
    return whole_reading(read_sidecar_properties(newest_sidecar(unit).value()));
}

// The listing without what the marks set and what describes the file rather than its content.
json::Object others_of(const json::Object& tags) {
    json::Object others;
    for (const auto& tag : tags) {
        std::string_view key = tag.key();
        // The toolkit entry names the software that wrote the packet, so a rewrite may change it
        // though no mark does.
        bool set_by_marks = key == "XMP-xmp:Rating" || key == "XMP-digiKam:PickLabel" || key == "XMP-dc:Subject" ||
                            key == "XMP-lr:HierarchicalSubject" || key == "XMP-x:XMPToolkit" ||
                            key == "XMP-orvane:Stars";
        // Name, size, times and permissions of the file, and exiftool's notes on its own run, can
        // differ between two listings of the same properties.
        bool of_the_file = key == "SourceFile" || key.starts_with("System:") || key.starts_with("ExifTool:");
        if (!set_by_marks && !of_the_file) others[key] = tag.value();
    }
    return others;
}

TEST_F(XmpSidecar, MarksAreWhatExiftoolReads) {
    struct Case {
        SidecarMarks marks;
        // What the standard rating must hold, which is not always the stars: a photo of 4 stars
        // with status "ignored" is written as -1, the value for a reject.
        int rating;
        int pick_label;
        // The text "null" stands for a tag that exiftool does not list at all.
        std::string subject;  // JSON as exiftool lists it
        std::string hierarchical;
    };
    // The rounds share one sidecar, which is not removed in between. The second therefore also
    // checks that the album "Family" from the first is taken out again, and the third that a
    // reject's -1 and pick label 1 go back to 0. "Best, of" must stay one keyword and not be split
    // at its comma.
    for (const Case& c : std::vector<Case>{
             {{3, "selected", {"Family"}}, 3, 3, R"(["Family"])", R"(["Orvane|Family"])"},
             {{4, "ignored", {}}, -1, 1, "null", "null"},
             {{0, "pending", {"Day 1", "Best, of"}}, 0, 0, R"(["Day 1","Best, of"])",
              R"(["Orvane|Day 1","Orvane|Best, of"])"},
         }) {
        fs::path written = write_for(photo, c.marks, SidecarNaming::Base);
        EXPECT_EQ(written, folder / "IMG_0001.xmp");
        json::Object tags = exiftool_tags(written);
        EXPECT_EQ(tags["XMP-xmp:Rating"], c.rating) << c.marks.status;
        EXPECT_EQ(tags["XMP-digiKam:PickLabel"], c.pick_label) << c.marks.status;
        EXPECT_EQ(tags.contains("XMP-dc:Subject") ? tags["XMP-dc:Subject"] : json::Value(nullptr),
                  parse_plain(c.subject));
        EXPECT_EQ(tags.contains("XMP-lr:HierarchicalSubject") ? tags["XMP-lr:HierarchicalSubject"] : json::Value(nullptr),
                  parse_plain(c.hierarchical));
        // Read back by Orvane, the marks are the ones written.
        SidecarReading reading = read_for(photo);
        // A pending photo may be read back with no status at all, since a pick label of 0 says
        // nothing either way.
        EXPECT_EQ(reading.status.value_or("pending"), c.marks.status);
        // A reject keeps its stars in Orvane's own property.
        EXPECT_EQ(reading.rating, c.marks.rating);
        EXPECT_EQ(tags["XMP-orvane:Stars"], c.marks.rating);
        // For the round without albums, a reading with no album list and one with an empty list
        // are both accepted.
        EXPECT_EQ(reading.albums.value_or(std::vector<std::string>{}), c.marks.albums);
    }
    // Marks go to the sidecar only; the photo's own bytes stay as SetUp wrote them.
    EXPECT_EQ(read_text(photo), "raw bytes");
}

TEST_F(XmpSidecar, AnotherEditorsPropertiesAreAllKept) {
    fs::path sidecar = folder / "IMG_0001.xmp";
    write_text(sidecar, EDITED);
    // A mode unlike the 0644 that a new file gets under the common umask 022, so a rewrite that
    // fails to carry the permissions over shows up at the end.
    ASSERT_EQ(::chmod(sidecar.c_str(), 0640), 0);
    json::Object before = exiftool_tags(sidecar);
    // Without these two checks, properties that exiftool failed to list would be missing from both
    // listings, and the comparison below would pass without testing them.
    ASSERT_TRUE(before.contains("XMP-crs:ToneCurvePV2012"));
    ASSERT_TRUE(before.contains("XMP-xmpMM:History"));

    // "Beach" is at once an album and a keyword the editor had already set. The second write drops
    // the album, which must remove only what the first one added.
    write_for(photo, {5, "selected", {"Family", "Beach"}}, SidecarNaming::Base);
    write_for(photo, {5, "selected", {"Family"}}, SidecarNaming::Base);
    json::Object after = exiftool_tags(sidecar);
    EXPECT_EQ(others_of(after), others_of(before)) << json::to_compact_text(after);
    EXPECT_EQ(after["XMP-xmp:Rating"], 5);
    // The editor's own keyword stays, though an album of that name came and went.
    EXPECT_EQ(after["XMP-dc:Subject"], parse_plain(R"(["Beach","Family"])"));
    // Albums stand under the "Orvane|" root, which keeps them apart from the editor's hierarchy:
    // "Orvane|Beach" is gone while "Places|Beach" stays.
    EXPECT_EQ(after["XMP-lr:HierarchicalSubject"], parse_plain(R"(["Places|Beach","Orvane|Family"])"));
    struct stat status {};
    ASSERT_EQ(::stat(sidecar.c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// A caption joins an edited sidecar: its fields are set, its keywords join the editor's
// (none twice, also when written again), and the marks written after it leave it standing.
TEST_F(XmpSidecar, ACaptionJoinsWhatTheSidecarHolds) {
    fs::path sidecar = folder / "IMG_0001.xmp";
    write_text(sidecar, EDITED);
    json::Object before = exiftool_tags(sidecar);
    // The empty third field is the credit, which must not be written. "Beach" is already in the
    // sidecar and "gala" is new.
    CaptionFields caption{"Ana Smith", "© Ana Smith", "", "Porto", {"Beach", "gala"}};
    write_caption_sidecar(folder, sidecar, caption);
    write_caption_sidecar(folder, sidecar, caption);
    write_for(photo, {4, "selected", {"Family"}}, SidecarNaming::Base);
    json::Object after = exiftool_tags(sidecar);
    EXPECT_EQ(after["XMP-dc:Creator"], parse_plain(R"(["Ana Smith"])")) << json::to_compact_text(after);
    EXPECT_EQ(after["XMP-dc:Rights"], "© Ana Smith");
    EXPECT_EQ(after["XMP-photoshop:City"], "Porto");
    EXPECT_FALSE(after.contains("XMP-photoshop:Credit")) << "an empty field was written";
    // The editor's "Beach" is not repeated by the caption, "gala" is added once despite two
    // writes, and the album "Family" written last goes to the end.
    EXPECT_EQ(after["XMP-dc:Subject"], parse_plain(R"(["Beach","gala","Family"])"));
    EXPECT_EQ(after["XMP-xmp:Rating"], 4);
    EXPECT_EQ(after["XMP-crs:ToneCurvePV2012"], before["XMP-crs:ToneCurvePV2012"]);
    // The first argument bounds where a caption may be written: a target that climbs out of it
    // through ".." is refused.
    EXPECT_THROW(write_caption_sidecar(folder, folder / ".." / "outside.xmp", caption), InvalidValueError);
}

TEST_F(XmpSidecar, ADamagedSidecarIsLeftAsItWas) {
    // The samples include XMP that breaks off inside a tag, text that is no XML, and well-formed
    // XML that holds no XMP.
    for (const char* damaged : {"<x:xmpmeta><rdf:RDF><rdf:Description", "not xml at all", "<notes>mine</notes>",
                                "\xff\xfe\x00garbage"}) {
        fs::path sidecar = folder / "IMG_0001.xmp";
        write_text(sidecar, damaged);
        // Replacing an unreadable sidecar with a fresh one would lose whatever its owner could
        // still rescue, so the write must throw before the file is touched.
        EXPECT_THROW(write_for(photo, {2, "selected", {}}, SidecarNaming::Base), DamagedSidecar) << damaged;
        EXPECT_THROW(read_for(photo), DamagedSidecar) << damaged;
        EXPECT_EQ(read_text(sidecar), damaged);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);  // no temporary left
    }
}

TEST_F(XmpSidecar, AnExistingSidecarOfEitherConventionIsTheOneUpdated) {
    struct Case {
        std::vector<std::string> existing;
        SidecarNaming naming;
        // In the order of the targets, as write_for answers the first of them.
        std::vector<std::string> written;
    };
    // An existing name wins over the naming asked for, and its upper-case extension is kept, so no
    // second sidecar appears beside it.
    for (const Case& c : std::vector<Case>{
             {{}, SidecarNaming::Base, {"IMG_0001.xmp"}},
             {{}, SidecarNaming::Full, {"IMG_0001.CR2.xmp"}},
             {{"IMG_0001.CR2.xmp"}, SidecarNaming::Base, {"IMG_0001.CR2.xmp"}},
             {{"IMG_0001.xmp"}, SidecarNaming::Full, {"IMG_0001.xmp"}},
             {{"IMG_0001.XMP"}, SidecarNaming::Base, {"IMG_0001.XMP"}},
             {{"IMG_0001.CR2.XMP"}, SidecarNaming::Base, {"IMG_0001.CR2.XMP"}},
             // Both namings: both are written.
             {{"IMG_0001.xmp", "IMG_0001.CR2.xmp"}, SidecarNaming::Full, {"IMG_0001.xmp", "IMG_0001.CR2.xmp"}},
         }) {
        // Sidecars of the round before would count as existing ones in this round.
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path() != photo) fs::remove(entry.path());
        // EDITED carries a rating of 2, so finding 1 afterwards shows that this very file was
        // updated.
        for (const std::string& name : c.existing) write_text(folder / name, EDITED);
        EXPECT_EQ(write_for(photo, {1, "pending", {}}, c.naming), folder / c.written.front());
        for (const std::string& written : c.written)
            EXPECT_EQ(exiftool_tags(folder / written)["XMP-xmp:Rating"], 1) << written;
        // The photo plus the sidecars: 1 + 1 when none existed and one was made, 1 + 2 when both
        // namings were there. A higher count means a stray file.
        std::size_t files = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
        EXPECT_EQ(files, 1 + std::max<std::size_t>(c.existing.size(), 1)) << c.written.front();
    }
}

// A suite name of its own, because GoogleTest does not let TEST and TEST_F share one. The text is
// parsed directly, with no file or fixture.
TEST(XmpSidecarText, ReadingTellsRejectsPicksAndStars) {
    struct Case {
        std::string properties;
        std::optional<int> rating;
        std::optional<std::string> status;
    };
    // A rating of -1 gives the status "ignored" and no stars, as nothing else here tells them.
    // Pick label 1 also rejects but leaves the 4 stars readable. A rating of 9 is out of range and
    // is dropped, not clamped to 5, and a colour label alone says nothing about either.
    for (const Case& c : std::vector<Case>{
             {R"(xmp:Rating="-1")", std::nullopt, "ignored"},
             {R"(xmp:Rating="4" digiKam:PickLabel="1")", 4, "ignored"},
             {R"(xmp:Rating="2" digiKam:PickLabel="3")", 2, "selected"},
             {R"(xmp:Rating="0" digiKam:PickLabel="0")", 0, std::nullopt},
             {R"(xmp:Rating="9")", std::nullopt, std::nullopt},
             {R"(xmp:Label="Red")", std::nullopt, std::nullopt},
         }) {
        SidecarReading reading = whole_reading(read_sidecar_text(testing::xmp_sidecar_text(c.properties)));
        EXPECT_EQ(reading.rating, c.rating) << c.properties;
        EXPECT_EQ(reading.status, c.status) << c.properties;
        // Without keywords the album list is absent, which differs from an empty list.
        EXPECT_FALSE(reading.albums) << c.properties;
    }
}

}  // namespace
}  // namespace orvane
