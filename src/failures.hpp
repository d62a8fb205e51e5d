#pragma once
// The failure kinds that services raise and endpoints map to answers.
#include <boost/json/value.hpp>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>

namespace orvane {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Files and folders. Not-found, permission and already-exists are kinds of it, so a
// handler for I/O failures also takes them unless a more specific handler stands first.
struct IoError : Failure {
    using Failure::Failure;
    // Builds the failure that matches an operating-system error, with the text
    // "[Errno N] <reason>: '<path>'".
    [[noreturn]] static void raise(std::error_code code, const std::filesystem::path& path);
    [[noreturn]] static void raise(const std::filesystem::filesystem_error& error);
};
struct NotFoundError : IoError {
    using IoError::IoError;
};
struct PermissionFailure : IoError {
    using IoError::IoError;
};
struct AlreadyExistsError : IoError {
    using IoError::IoError;
};

// Bad values: JSON syntax, text that is not UTF-8, a record that fails validation.
struct InvalidValueError : Failure {
    using Failure::Failure;
};
struct TypeFailure : Failure {
    using Failure::Failure;
};
struct RuntimeFailure : Failure {
    using Failure::Failure;
};

// A picture decoder (libvips, OpenCV's codecs, LibRaw) could not read, scale or encode a
// picture. The thumbnail and tile services try the next decoder or answer a RuntimeFailure
// naming the last one.
struct DecodeError : Failure {
    using Failure::Failure;
};

// A decode that ran past its deadline was stopped: it is not retried with another decoder.
struct DecodeTimeout : Failure {
    using Failure::Failure;
};

// A record built from outside data did not fit its declaration. `problems` is the
// list answered as the `detail` of a 422: objects with `loc`, `msg` and `type`.
struct ValidationFailure : InvalidValueError {
    ValidationFailure(std::string message, boost::json::array problems)
        : InvalidValueError(std::move(message)), problems(std::move(problems)) {}
    boost::json::array problems;
};

// A request's body or query did not fit its declaration: answered 422 with `problems`.
// (A stored file that does not fit raises the plain ValidationFailure, which is a
// server-side failure.)
struct RequestValidationFailure : ValidationFailure {
    explicit RequestValidationFailure(const ValidationFailure& failure) : ValidationFailure(failure) {}
};

// An answer decided by an endpoint: status, `detail` and optional headers.
struct HttpError : std::exception {
    HttpError(int status, boost::json::value detail, std::map<std::string, std::string> headers = {})
        : status(status), detail(std::move(detail)), headers(std::move(headers)) {}
    HttpError(int status, const std::string& detail) : HttpError(status, boost::json::value(detail)) {}
    HttpError(int status, const char* detail) : HttpError(status, boost::json::value(detail)) {}
    const char* what() const noexcept override { return "HTTP error"; }

    int status;
    boost::json::value detail;
    std::map<std::string, std::string> headers;
};

}  // namespace orvane
