/*
 * Tests HttpClient against local HTTP servers. A parameter table fixes the exact bytes EncodedUrl
 * must return for each Unicode address. A fault server holds a resource under its escaped path,
 * which shows that ProbeAddress reaches that resource when given the unescaped name. A POST
 * handler captures what arrives, so body, headers and agent can be compared byte for byte after
 * perform returns.
 */
#include "core/download/download_worker.h"
#include "core/net/http_client.h"

#include "servers/fault_http_server.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

// One table row: the address as UTF-8 source text, and the exact bytes EncodedUrl must return for
// it.
struct UrlCase
{
    const char *address;
    const char *encoded;
};

// Runs the single check below once for each UrlCase in the Table instantiation.
class EncodedUrlTest : public testing::TestWithParam<UrlCase>
{};

TEST_P(EncodedUrlTest, EscapesOnlyWhatARequestCannotCarry)
{
    // The address is first decoded from UTF-8 into a QString, so the expected bytes reflect the
    // client's own re-encoding rather than the source file's encoding.
    EXPECT_EQ(HttpClient::EncodedUrl(QString::fromUtf8(GetParam().address)), QByteArray(GetParam().encoded));
}

// The rows cover a plain address whose query and fragment pass unchanged, non-ASCII text, existing
// percent sequences including malformed ones and a bare trailing percent, pipes, control
// characters, and a character outside GBK.
INSTANTIATE_TEST_SUITE_P(Table, EncodedUrlTest,
                         testing::Values(UrlCase{"http://h/a.mp3?x=1&y=2#f", "http://h/a.mp3?x=1&y=2#f"},
                                         // GBK bytes, not UTF-8.
                                         UrlCase{"http://h/歌曲 名.mp3",
                                                 "http://h/%B8%E8%C7%FA%20%C3%FB.mp3"},
                                         // Escapes already there stay, well-formed or not.
                                         UrlCase{"http://h/%B8%E8/%zz/100%", "http://h/%B8%E8/%zz/100%"},
                                         UrlCase{"http://h/lrc?k=a||b||", "http://h/lrc?k=a||b||"},
                                         UrlCase{"http://h/\t\x7f", "http://h/%09%7F"},
                                         // Outside GBK: its four GB18030 bytes.
                                         UrlCase{"http://h/😀", "http://h/%94%39%FC%36"}));

// A server that names its files in GBK finds the file the address names.
TEST(EncodedUrl, AGbkServerFindsTheFile)
{
    FaultHttpServer server;
    ASSERT_TRUE(server.start());
    // The resource is registered only under the escaped path, so the probe finds it only if the
    // client sends exactly those escapes.
    server.add("/%B8%E8%C7%FA%20%C3%FB.mp3", FaultHttpServer::Resource{.size = 1234});
    HttpClient client;
    // The file name is appended unescaped, and the expected 1234 is the size registered above.
    EXPECT_EQ(
        ProbeAddress(client, QString::fromStdString(server.url("/")) + QStringLiteral("歌曲 名.mp3"), 5000),
        1234);
}

// A POST carries its body, its header lines and its own User-Agent as given.
TEST(HttpClientRequest, PostCarriesBodyHeadersAndAgent)
{
    TestHttpServer server;
    std::string body, type, agent, token;
    // The handler copies what arrived into locals, and the test compares them only after perform
    // has returned its result.
    server.server().Post("/rpc", [&](const httplib::Request &req, httplib::Response &res) {
        body = req.body;
        type = req.get_header_value("Content-Type");
        agent = req.get_header_value("User-Agent");
        token = req.get_header_value("X-Token");
        res.set_content("{}", "application/json");
    });
    ASSERT_TRUE(server.start());
    HttpClient client;
    HttpClient::Request request;
    request.url = QByteArray::fromStdString(server.base() + "/rpc");
    request.post = true;
    // The length of 13 is given explicitly so the embedded NUL and the byte after it stay in the
    // body; the one-argument constructor would stop at the NUL.
    request.postBody = QByteArray("{\"a\":\"\xe6\xad\x8c\"}\0z", 13);
    request.headers = {"Content-Type: application/json", "X-Token: t"};
    request.userAgent = "Sorvane/9 (+http://example.invalid)";
    QByteArray answer;
    HttpClient::Handlers handlers;
    // Each call appends its chunk, so an answer split over several calls is still joined in order.
    handlers.body = [&](const char *data, size_t size) {
        answer.append(data, qsizetype(size));
        return true;
    };
    const HttpClient::Result result = client.perform(request, handlers);
    // On failure, the client's error text is printed with the assertion.
    ASSERT_TRUE(result.ok) << qPrintable(result.error);
    EXPECT_EQ(answer, "{}");
    // Comparing against a 13-byte std::string checks that the NUL and the trailing byte reached
    // the server.
    EXPECT_EQ(body, std::string("{\"a\":\"\xe6\xad\x8c\"}\0z", 13));
    EXPECT_EQ(type, "application/json");
    EXPECT_EQ(agent, "Sorvane/9 (+http://example.invalid)");
    EXPECT_EQ(token, "t");
}
