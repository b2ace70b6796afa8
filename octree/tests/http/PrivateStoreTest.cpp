// Private stores on the tests' own servers (scripts/web-server.sh): nginx with basic
// authentication over HTTP and HTTPS, and scripts/private-server.py, which checks bearer tokens
// and recomputes every request's S3 Signature Version 4. Every store kind decodes from a private
// location to exactly its points on disk; refused access fails at once, and no message carries a
// secret.
#include <lumaro/octree/Octree.h>
#include <lumaro/octree/RemoteAccess.h>
#include <lumaro/octree/StoreReader.h>
#include <lumaro/octree/potree/FileSystemLocation.h>

#include <lumaro/core/ReadLocalFile.h>
#include <lumaro/testsupport/TemporaryFolder.h>
#include <lumaro/testsupport/TestStores.h>

#include "SameStorePoints.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

const nlohmann::json& servers()
{
    static const nlohmann::json json = [] {
        const char* file = std::getenv("LUMARO_WEB_SERVER");
        if (!file)
            throw std::runtime_error("LUMARO_WEB_SERVER is not set: run these tests through ctest");
        return nlohmann::json::parse(Core::readLocalFile(file));
    }();
    return json;
}

std::string secret(const char* name)
{
    return servers()["private"][name].get<std::string>();
}
std::string basic(const char* field)
{
    return servers()["private"]["basic"][field].get<std::string>();
}

void setVariable(const char* name, const std::string& value)
{
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
#endif
}

// A clean slate: no credentials of the machine, no host settings; a home without .netrc.
void clearAccess(const TestSupport::TemporaryFolder& home)
{
    for (const char* name : {"AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN", "AWS_REGION",
                             "AWS_DEFAULT_REGION", "AWS_PROFILE", "AWS_ENDPOINT_URL", "AWS_ENDPOINT_URL_S3",
                             "AWS_CONFIG_FILE", "AWS_SHARED_CREDENTIALS_FILE", "LUMARO_HTTP_HEADERS", "USERPROFILE"})
        setVariable(name, "");
    setVariable("HOME", home.path().string());
    Octree::setRemoteAccess({});
}

// "http://user:password@host/private" from "http://host".
std::string withUser(const std::string& base, const std::string& password)
{
    const std::size_t slashes = base.find("//") + 2;
    return base.substr(0, slashes) + basic("user") + ":" + password + "@" + base.substr(slashes) + "/private";
}

// The permanent key without a token; the temporary key (which needs one) with a token.
void useS3(const std::string& secretKey, const std::string& region, const std::string& token)
{
    setVariable("AWS_ACCESS_KEY_ID", secret(token.empty() ? "access_key" : "temporary_key"));
    setVariable("AWS_SECRET_ACCESS_KEY", secretKey);
    setVariable("AWS_SESSION_TOKEN", token);
    setVariable("AWS_REGION", region);
    setVariable("AWS_ENDPOINT_URL", secret("s3_endpoint"));
}

struct Access {
    const char* what;
    // Sets the credentials up (a .netrc goes into `home`) and returns the base location.
    std::function<std::string(const TestSupport::TemporaryFolder& home)> prepare;
};

const Access grantedAccess[] = {
    {"basic authentication in the URL", [](const auto&) { return withUser(servers()["http"], basic("password")); }},
#if !defined(_WIN32)
    // Wine's Schannel does not trust the tests' own certificate authority; OpenSSL's build does.
    {"basic authentication over HTTPS",
     [](const auto&) {
         setVariable("CURL_CA_BUNDLE", servers()["ca"].get<std::string>());
         return withUser(servers()["https"], basic("password"));
     }},
#endif
    {"a password from .netrc",
     [](const TestSupport::TemporaryFolder& home) {
         home.write(".netrc", "machine 127.0.0.1 login " + basic("user") + " password " + basic("password") + "\n");
         return servers()["http"].get<std::string>() + "/private";
     }},
    {"a bearer token from LUMARO_HTTP_HEADERS",
     [](const auto&) {
         setVariable("LUMARO_HTTP_HEADERS", "Authorization: Bearer " + secret("bearer") + "\n");
         return secret("bearer_url");
     }},
    {"a bearer token from the host",
     [](const auto&) {
         Octree::RemoteAccess access;
         access.httpHeaders = {{"Authorization", "Bearer " + secret("bearer")}};
         Octree::setRemoteAccess(access);
         return secret("bearer_url");
     }},
    {"an S3 bucket with keys from the environment",
     [](const auto&) {
         useS3(secret("secret"), secret("region"), "");
         return "s3://" + secret("bucket");
     }},
    {"an S3 bucket with a session token",
     [](const auto&) {
         useS3(secret("secret"), secret("region"), secret("token"));
         return "s3://" + secret("bucket");
     }},
    {"an S3 bucket with keys and endpoint from the host",
     [](const auto&) {
         Octree::RemoteAccess access;
         access.s3Credentials = Octree::S3Credentials{secret("access_key"), secret("secret"), ""};
         access.s3Region = secret("region");
         access.s3Endpoint = secret("s3_endpoint");
         Octree::setRemoteAccess(access);
         return "s3://" + secret("bucket");
     }},
};

class PrivateStore : public ::testing::TestWithParam<const char*> {};

TEST_P(PrivateStore, DecodesToExactlyItsPointsOnDiskWithEveryKindOfCredentials)
{
    const auto local = Octree::Octree::open(PoTree::FileSystemLocation(TestSupport::testStore(GetParam())));
    for (const Access& access : grantedAccess) {
        const TestSupport::TemporaryFolder home;
        clearAccess(home);
        setVariable("CURL_CA_BUNDLE", "");
        const std::string base = access.prepare(home);
        const auto remote = Octree::Octree::open(Octree::WebLocation(base + "/" + GetParam()));
        SCOPED_TRACE(access.what);
        expectSamePoints(*remote, *local);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PrivateStore,
                         ::testing::Values("potree2/1.2-with-color-brotli", "ept/1.2-with-color",
                                           "copc/1.2-with-color.copc.laz"));

// The message of what opening `location` throws ("" when it opens).
std::string failureOpening(const std::string& location)
{
    try {
        Octree::Octree::open(Octree::WebLocation(location));
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

TEST(PrivateStore, RefusedAccessFailsAtOnceNamingTheStoreAndNoSecret)
{
    const std::string copc = "copc/1.2-with-color.copc.laz";
    const std::string password = basic("password");
    const struct Refusal {
        const char* what;
        std::function<std::string()> prepare;
        std::string shown; // the location as the message must name it
    } refusals[] = {
        {"a wrong password", [&] { return withUser(servers()["http"], "not-" + password) + "/" + copc; },
         servers()["http"].get<std::string>() + "/private/" + copc},
        {"no password", [&] { return servers()["http"].get<std::string>() + "/private/" + copc; },
         servers()["http"].get<std::string>() + "/private/" + copc},
        {"a wrong bearer token",
         [&] {
             setVariable("LUMARO_HTTP_HEADERS", "Authorization: Bearer not-" + secret("bearer"));
             return secret("bearer_url") + "/" + copc;
         },
         secret("bearer_url") + "/" + copc},
        {"a wrong secret key",
         [&] {
             useS3("x" + secret("secret"), secret("region"), "");
             return "s3://" + secret("bucket") + "/" + copc;
         },
         "s3://" + secret("bucket") + "/" + copc},
        {"a wrong region",
         [&] {
             useS3(secret("secret"), "us-west-1", "");
             return "s3://" + secret("bucket") + "/" + copc;
         },
         "s3://" + secret("bucket") + "/" + copc},
        {"a wrong session token",
         [&] {
             useS3(secret("secret"), secret("region"), "x" + secret("token"));
             return "s3://" + secret("bucket") + "/" + copc;
         },
         "s3://" + secret("bucket") + "/" + copc},
        {"no keys for a private bucket",
         [&] {
             setVariable("AWS_ENDPOINT_URL", secret("s3_endpoint"));
             setVariable("AWS_REGION", secret("region"));
             return "s3://" + secret("bucket") + "/" + copc;
         },
         "s3://" + secret("bucket") + "/" + copc},
    };
    const std::vector<std::string> secrets{password, secret("bearer"), secret("secret"), secret("token")};
    for (const Refusal& refusal : refusals) {
        const TestSupport::TemporaryFolder home;
        clearAccess(home);
        const std::string location = refusal.prepare();
        const auto statistics = Octree::StoreReader::open(Octree::WebLocation(secret("server")));
        const std::string refusedBefore = statistics->read("stats/refused");
        const std::string message = failureOpening(location);
        const std::string refusedAfter = statistics->read("stats/refused");
        EXPECT_NE(message.find("access was refused"), std::string::npos) << refusal.what << ": " << message;
        EXPECT_NE(message.find(refusal.shown), std::string::npos) << refusal.what << ": " << message;
        for (const std::string& hidden : secrets)
            EXPECT_EQ(message.find(hidden), std::string::npos) << refusal.what << " shows a secret: " << message;
        // Refused once, not retried (nginx's refusals are not counted by the private server).
        if (refusal.shown.starts_with("s3://") || refusal.shown.find("/bearer") != std::string::npos) {
            const int before = nlohmann::json::parse(refusedBefore)["refused"];
            const int after = nlohmann::json::parse(refusedAfter)["refused"];
            EXPECT_EQ(after - before, 1) << refusal.what;
        }
    }
}

} // namespace
