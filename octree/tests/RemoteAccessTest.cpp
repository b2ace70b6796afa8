// Where the requests of private stores go and what is shown of them: S3 locations resolved from
// the AWS conventions (environment, shared files, the host's settings), and URLs without their
// secrets wherever they are printed.
#include <lumaro/octree/Location.h>
#include <lumaro/octree/Redaction.h>
#include <lumaro/octree/RemoteAccess.h>

#include "http/RemoteEndpoint.h"

#include <lumaro/testsupport/FailureOf.h>
#include <lumaro/testsupport/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Sets (or, with nullptr, removes) environment variables for one test; each test runs in a process
// of its own.
void setVariable(const char* name, const char* value)
{
#if defined(_WIN32)
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// No AWS or HTTP setting of the machine that runs the tests leaks in.
void clearEnvironment(const TestSupport::TemporaryFolder& home)
{
    for (const char* name : {"AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN", "AWS_REGION",
                             "AWS_DEFAULT_REGION", "AWS_PROFILE", "AWS_ENDPOINT_URL", "AWS_ENDPOINT_URL_S3",
                             "AWS_CONFIG_FILE", "AWS_SHARED_CREDENTIALS_FILE", "LUMARO_HTTP_HEADERS", "USERPROFILE"})
        setVariable(name, nullptr);
    setVariable("HOME", home.path().string().c_str());
    Octree::setRemoteAccess({});
}

TEST(RemoteAccess, UrlsLoseTheirSecretsWhereverTheyArePrinted)
{
    const std::pair<const char*, const char*> redactions[] = {
        {"https://user:pa55@host.example/store", "https://host.example/store"},
        {"https://host.example/"
         "a.copc.laz?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIA%2F1&X-Amz-Date=20261125T000000Z"
         "&X-Amz-Expires=900&X-Amz-SignedHeaders=host&X-Amz-Signature=abcdef",
         "https://host.example/"
         "a.copc.laz?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Date=20261125T000000Z&X-Amz-Expires=900"
         "&X-Amz-SignedHeaders=host"},
        {"https://account.blob.example/c/s?sv=2022&se=2030&sig=S3CR3T",
         "https://account.blob.example/c/s?sv=2022&se=2030"},
        {"http://h/s?TOKEN=x&keep=1&access_token=y&Key=z", "http://h/s?keep=1"},
        {"s3://bucket/path", "s3://bucket/path"},
        {"/a/folder/on/disk", "/a/folder/on/disk"},
    };
    for (const auto& [url, shown] : redactions)
        EXPECT_EQ(Octree::redactedUrl(url), shown) << url;
    EXPECT_EQ(Octree::redactedText("cannot read https://u:p@h/x.json: HTTP 500, nor http://h/y?sig=1."),
              "cannot read https://h/x.json: HTTP 500, nor http://h/y");

    // A location keeps what requests need and shows what messages may.
    const Octree::WebLocation location("HTTPS://surveyor:pa55@Host.Example:443/scans/metadata.json?token=t0k");
    EXPECT_EQ(location.url(), "https://surveyor:pa55@host.example/scans?token=t0k");
    EXPECT_EQ(location.toString(), "https://host.example/scans");
    EXPECT_EQ(Octree::WebLocation("s3://Bucket/scan/").url(), "s3://bucket/scan");
    EXPECT_TRUE(Octree::isUrl("S3://bucket/key"));
    const std::string noBucket =
        TestSupport::failureOf<std::invalid_argument>([] { Octree::WebLocation("s3:///key"); });
    EXPECT_NE(noBucket.find("names no bucket"), std::string::npos) << noBucket;
}

struct S3Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> environment;
    const char* credentialsFile;
    const char* configFile;
    std::string base;
    std::string sigV4;
    std::string keys;
    std::vector<std::string> headers;
};

TEST(RemoteAccess, S3LocationsFollowTheAwsConventions)
{
    const S3Case cases[] = {
        {"no credentials: unsigned, AWS's own address in us-east-1",
         {},
         nullptr,
         nullptr,
         "https://scans.s3.us-east-1.amazonaws.com/site/a.copc.laz",
         "",
         "",
         {}},
        {"keys and region from the environment",
         {{"AWS_ACCESS_KEY_ID", "AKIA1"}, {"AWS_SECRET_ACCESS_KEY", "s3cr3t"}, {"AWS_REGION", "eu-west-1"}},
         nullptr,
         nullptr,
         "https://scans.s3.eu-west-1.amazonaws.com/site/a.copc.laz",
         "aws:amz:eu-west-1:s3",
         "AKIA1:s3cr3t",
         {}},
        {"AWS_DEFAULT_REGION, a session token, and an endpoint addressed path-style",
         {{"AWS_ACCESS_KEY_ID", "AKIA1"},
          {"AWS_SECRET_ACCESS_KEY", "s3cr3t"},
          {"AWS_SESSION_TOKEN", "t0k"},
          {"AWS_DEFAULT_REGION", "ap-south-1"},
          {"AWS_ENDPOINT_URL", "http://127.0.0.1:9000/"}},
         nullptr,
         nullptr,
         "http://127.0.0.1:9000/scans/site/a.copc.laz",
         "aws:amz:ap-south-1:s3",
         "AKIA1:s3cr3t",
         {"x-amz-security-token: t0k"}},
        {"the default profile of the shared files",
         {},
         "[default]\naws_access_key_id = AKIAFILE\naws_secret_access_key = fromfile\n",
         "[default]\nregion = us-west-2\n",
         "https://scans.s3.us-west-2.amazonaws.com/site/a.copc.laz",
         "aws:amz:us-west-2:s3",
         "AKIAFILE:fromfile",
         {}},
        {"AWS_PROFILE picks a profile; the config file names it 'profile NAME'",
         {{"AWS_PROFILE", "survey"}},
         "[default]\naws_access_key_id=NO\naws_secret_access_key=NO\n[survey]\naws_access_key_id=AKIASURVEY\n"
         "aws_secret_access_key=surveysecret\naws_session_token=surveytoken\n",
         "[default]\nregion=us-west-2\n[profile survey]\nregion = eu-north-1\nendpoint_url = https://minio.site\n",
         "https://minio.site/scans/site/a.copc.laz",
         "aws:amz:eu-north-1:s3",
         "AKIASURVEY:surveysecret",
         {"x-amz-security-token: surveytoken"}},
        {"the environment's keys win over the files'",
         {{"AWS_ACCESS_KEY_ID", "AKIAENV"}, {"AWS_SECRET_ACCESS_KEY", "envsecret"}},
         "[default]\naws_access_key_id=AKIAFILE\naws_secret_access_key=fromfile\n",
         nullptr,
         "https://scans.s3.us-east-1.amazonaws.com/site/a.copc.laz",
         "aws:amz:us-east-1:s3",
         "AKIAENV:envsecret",
         {}},
    };
    for (const S3Case& c : cases) {
        const TestSupport::TemporaryFolder home;
        clearEnvironment(home);
        for (const auto& [name, value] : c.environment)
            setVariable(name, value);
        if (c.credentialsFile)
            home.write(".aws/credentials", c.credentialsFile);
        if (c.configFile)
            home.write(".aws/config", c.configFile);
        const Octree::RemoteEndpoint endpoint =
            Octree::remoteEndpoint(Octree::WebLocation("s3://scans/site/a.copc.laz"));
        EXPECT_EQ(endpoint.base, c.base) << c.what;
        EXPECT_EQ(endpoint.sigV4, c.sigV4) << c.what;
        EXPECT_EQ(endpoint.sigV4Keys, c.keys) << c.what;
        EXPECT_EQ(endpoint.headers, c.headers) << c.what;
        EXPECT_EQ(endpoint.shown("metadata.json"), "s3://scans/site/a.copc.laz/metadata.json") << c.what;
        EXPECT_FALSE(endpoint.netrc) << c.what;
    }
}

TEST(RemoteAccess, TheHostsSettingsWinAndHeadersComeFromBoth)
{
    const TestSupport::TemporaryFolder home;
    clearEnvironment(home);
    setVariable("AWS_ACCESS_KEY_ID", "AKIAENV");
    setVariable("AWS_SECRET_ACCESS_KEY", "envsecret");
    setVariable("AWS_REGION", "eu-west-1");
    setVariable("LUMARO_HTTP_HEADERS", "Authorization: Bearer abc\r\n\nX-Site:  north  \n");
    Octree::RemoteAccess access;
    access.s3Credentials = Octree::S3Credentials{"AKIAHOST", "hostsecret", ""};
    access.s3Region = "sa-east-1";
    access.s3Endpoint = "https://objects.site:9443";
    access.httpHeaders = {{"X-Tenant", "7"}};
    Octree::setRemoteAccess(access);
    const Octree::RemoteEndpoint s3 = Octree::remoteEndpoint(Octree::WebLocation("s3://scans/folder"));
    EXPECT_EQ(s3.base, "https://objects.site:9443/scans/folder");
    EXPECT_EQ(s3.url("ept.json"), "https://objects.site:9443/scans/folder/ept.json");
    EXPECT_EQ(s3.sigV4, "aws:amz:sa-east-1:s3");
    EXPECT_EQ(s3.sigV4Keys, "AKIAHOST:hostsecret");
    EXPECT_EQ(s3.headers, (std::vector<std::string>{"Authorization: Bearer abc", "X-Site:  north", "X-Tenant: 7"}));

    // Empty keys from the host: unsigned requests to a public bucket.
    access.s3Credentials = Octree::S3Credentials{};
    Octree::setRemoteAccess(access);
    EXPECT_EQ(Octree::remoteEndpoint(Octree::WebLocation("s3://scans/folder")).sigV4, "");

    // A pre-signed folder keeps its query on every request; plain HTTP may take a .netrc password.
    const Octree::RemoteEndpoint mSigned = Octree::remoteEndpoint(Octree::WebLocation("https://h/f?sig=abc&se=1"));
    EXPECT_EQ(mSigned.url("ept-data/0-0-0-0.laz"), "https://h/f/ept-data/0-0-0-0.laz?sig=abc&se=1");
    EXPECT_EQ(mSigned.shown("ept.json"), "https://h/f/ept.json");
    EXPECT_TRUE(mSigned.netrc);

    setVariable("LUMARO_HTTP_HEADERS", "Authorization Bearer abc\n");
    const std::string refused =
        TestSupport::failureOf([] { Octree::remoteEndpoint(Octree::WebLocation("https://h/f")); });
    EXPECT_EQ(refused, "LUMARO_HTTP_HEADERS: line 1 is not a header 'Name: value'");
}

} // namespace
