#include "net/HttpClient.h"
#include "net/Socket.h"

#include "support/LoopbackServer.h"
#include "support/PtyPeer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sys/resource.h>

namespace {

const std::string DefaultAccept = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";
const std::string DefaultAgent = "User-Agent: Mozilla/3.0 (compatible)\r\n";

struct TFetch {
    std::string Body;
    std::string Events;  // b = doc begin, e = doc end, h = header end, in order
    int DocEnds = 0;
    int Done = 0;
    bool CompleteAtEnd = false;
    int Code = 0;  // ErrorCode of the exception Get raised, 0 when none
    std::string Message;
    int Status = 0;
};

// Runs Get with recording handlers and lets the queued end of the request happen too.
TFetch Fetch(THttpCli& http, const std::function<void()>& headerEnded = {}) {
    TFetch r;
    http.OnHeaderEnd = [&](THttpCli*) {
        r.Events += 'h';
        if (headerEnded)
            headerEnded();
    };
    http.OnDocBegin = [&](THttpCli*) { r.Events += 'b'; };
    http.OnDocData = [&](THttpCli*, const char* data, int length) { r.Body.append(data, std::size_t(length)); };
    http.OnDocEnd = [&](THttpCli* sender) {
        r.Events += 'e';
        ++r.DocEnds;
        r.CompleteAtEnd = sender->DocComplete();
    };
    http.OnRequestDone = [&](THttpCli*, THttpRequest, int) { ++r.Done; };
    try {
        http.Get();
    } catch (const EHttpException& e) {
        r.Code = e.ErrorCode;
        r.Message = e.what();
    }
    DrainEvents();
    r.Status = http.StatusCode();
    return r;
}

class HttpClientTest : public ::testing::Test {
protected:
    HttpClientTest() { Http.IdleTimeoutMs = 5000; }
    THttpCli Http;
};

TEST_F(HttpClientTest, SendsExactRequestBytes) {
    using TSetup = std::function<void(THttpCli&, const TLoopbackServer&)>;
    const std::string host = "Host: 127.0.0.1\r\n";
    const std::tuple<const char*, TSetup, std::string> cases[] = {
        {"defaults", [](THttpCli& h, const TLoopbackServer& s) { h.URL = s.Url("/dir/file.txt?x=1"); },
         "GET /dir/file.txt?x=1 HTTP/1.0\r\n" + DefaultAccept + DefaultAgent + host + "\r\n"},
        {"no path", [](THttpCli& h, const TLoopbackServer& s) { h.URL = s.Url(""); },
         "GET / HTTP/1.0\r\n" + DefaultAccept + DefaultAgent + host + "\r\n"},
        {"credentials in the address",
         [](THttpCli& h, const TLoopbackServer& s) { h.URL = "http://user:pass@127.0.0.1:" + std::to_string(s.Port()) + "/a"; },
         "GET /a HTTP/1.0\r\n" + DefaultAccept + DefaultAgent + host + "Authorization: Basic dXNlcjpwYXNz\r\n\r\n"},
        {"through a proxy",
         [](THttpCli& h, const TLoopbackServer& s) {
             h.URL = "http://example.com:8080/a/b?c";
             h.Proxy = "127.0.0.1";
             h.ProxyPort = std::to_string(s.Port());
             h.ProxyUsername = "p";
             h.ProxyPassword = "q";
         },
         "GET http://example.com:8080/a/b?c HTTP/1.0\r\n" + DefaultAccept + DefaultAgent +
             "Host: example.com\r\nProxy-Authorization: Basic cDpx\r\n\r\n"},
        {"every optional line",
         [](THttpCli& h, const TLoopbackServer& s) {
             h.URL = s.Url("/x");
             h.Sender = "me@example.com";
             h.Reference = "http://ref/";
             h.AcceptLanguage = "de";
             h.NoCache = true;
             h.ModifiedSince = 45356.25;  // 2024-03-05 06:00
             h.Username = "u";
             h.Password = "";
             h.Cookie = "a=1";
             h.ContentRangeBegin = "100";
             h.OnCommand = [](THttpCli*, std::string& line) {
                 if (line.rfind("Cookie", 0) == 0)
                     line += "; b=2";
             };
         },
         "GET /x HTTP/1.0\r\nFrom: me@example.com\r\n" + DefaultAccept + "Referer: http://ref/\r\nAccept-Language: de\r\n" +
             DefaultAgent + host + "Pragma: no-cache\r\nIf-Modified-Since: Tue, 05 Mar 2024 06:00:00 GMT\r\n"
             "Authorization: Basic dTo=\r\nCookie: a=1; b=2\r\nRange: bytes=100-\r\n\r\n"},
    };
    for (const auto& [name, setup, expected] : cases) {
        SCOPED_TRACE(name);
        TLoopbackServer server([](TLoopbackConnection& conn) {
            conn.ReadRequest();
            conn.Write("HTTP/1.0 200 OK\r\n\r\n");
        });
        THttpCli http;
        setup(http, server);
        TFetch r = Fetch(http);
        EXPECT_EQ(r.Code, 0) << r.Message;
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0], expected);
        EXPECT_TRUE(http.ContentRangeBegin.empty());
    }
}

// Every kind of request against one server: what it received, byte for byte, and the client's
// events in their order (c connected, sb/sd<n>/se sending, h header end, l relocation, b/e
// document, done). A POST sends its stream in blocks; a relocated POST goes on as a GET; the
// answer to a HEAD ends with its header even when it names a length and the server stays.
TEST_F(HttpClientTest, EachKindOfRequest) {
    const std::string host = "Host: 127.0.0.1\r\n";
    const auto request = [&](const char* method, const char* path) {
        return std::string(method) + " " + path + " HTTP/1.0\r\n" + DefaultAccept + DefaultAgent + host + "\r\n";
    };
    const auto post = [&](const std::string& body) {
        return "POST /form HTTP/1.0\r\n" + DefaultAccept + "Content-Type: application/x-www-form-urlencoded\r\n" +
               DefaultAgent + host + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const auto pattern = [](std::size_t size) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = char(i * 31 + i / 8193);
        return bytes;
    };
    // The send events of a body of this size.
    const auto blocks = [](std::size_t size) {
        std::string events = "sb ";
        for (std::size_t left = size; left > 0; left -= std::min<std::size_t>(left, THttpCli::SendBlockSize))
            events += "sd" + std::to_string(std::min<std::size_t>(left, THttpCli::SendBlockSize)) + " ";
        return events + "se ";
    };
    struct TCase {
        const char* Name;
        THttpRequest Request;
        int StreamSize;  // -1: no stream
        qint64 StreamPos;
        const char* Answer;  // "ok", "head" (a length, then silence) or "moved" (a relocation first)
        std::vector<std::string> Received;
        std::string Events;
        int Code;
    };
    const std::string body1 = pattern(1), body8193 = pattern(8193), body100000 = pattern(100000);
    const TCase cases[] = {
        {"GET", httpGET, -1, 0, "ok", {request("GET", "/form")}, "c h b e done ", 0},
        {"POST of 0 bytes", httpPOST, 0, 0, "ok", {post("")}, "c " + blocks(0) + "h b e done ", 0},
        {"POST of 1 byte", httpPOST, 1, 0, "ok", {post(body1)}, "c " + blocks(1) + "h b e done ", 0},
        {"POST of one whole block", httpPOST, 8193, 0, "ok", {post(body8193)}, "c " + blocks(8193) + "h b e done ", 0},
        {"POST of 100,000 bytes", httpPOST, 100000, 0, "ok", {post(body100000)},
         "c " + blocks(100000) + "h b e done ", 0},
        {"POST of what follows the stream's position", httpPOST, 8193, 8000, "ok", {post(body8193.substr(8000))},
         "c " + blocks(193) + "h b e done ", 0},
        {"POST without a stream", httpPOST, -1, 0, "ok", {}, "", httperrNothingToPost},
        {"HEAD", httpHEAD, -1, 0, "head", {request("HEAD", "/form")}, "c h done ", 0},
        {"POST answered by a relocation", httpPOST, 8193, 0, "moved", {post(body8193), request("GET", "/next")},
         "c " + blocks(8193) + "h l c h b e done ", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::mutex lock;
        std::vector<std::string> received;
        TLoopbackServer server([&](TLoopbackConnection& conn) {
            std::string got = conn.ReadRequest();
            const std::size_t length = got.find("Content-Length: ");
            if (length != std::string::npos)
                got += conn.Read(std::stoul(got.substr(length + 16)));
            {
                std::lock_guard<std::mutex> guard(lock);
                received.push_back(got);
            }
            if (std::string(c.Answer) == "head") {
                conn.Write("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n");
                conn.ReadToEnd();  // until the client hangs up
            } else if (std::string(c.Answer) == "moved" && conn.Index == 0) {
                conn.Write("HTTP/1.0 302 Found\r\nLocation: /next\r\n\r\n");
            } else {
                conn.Write("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
            }
        });
        QBuffer stream;
        stream.setData(QByteArray::fromStdString(pattern(std::size_t(std::max(c.StreamSize, 0)))));
        stream.open(QIODevice::ReadOnly);
        stream.seek(c.StreamPos);
        THttpCli http;
        http.URL = server.Url("/form");
        if (c.StreamSize >= 0)
            http.SendStream = &stream;
        std::string events;
        const auto note = [&events](const std::string& e) { return [&events, e](THttpCli*) { events += e + " "; }; };
        http.OnSessionConnected = note("c");
        http.OnSendBegin = note("sb");
        http.OnSendData = [&](THttpCli*, const char*, int length) { events += "sd" + std::to_string(length) + " "; };
        http.OnSendEnd = note("se");
        http.OnHeaderEnd = note("h");
        http.OnLocationChange = note("l");
        http.OnDocBegin = note("b");
        http.OnDocEnd = note("e");
        http.OnRequestDone = [&](THttpCli*, THttpRequest, int error) { events += error ? "failed " : "done "; };
        int code = 0;
        try {
            http.RequestSync(c.Request);
        } catch (const EHttpException& e) {
            code = e.ErrorCode;
        }
        DrainEvents();
        EXPECT_EQ(code, c.Code);
        EXPECT_EQ(events, c.Events);
        std::lock_guard<std::mutex> guard(lock);
        ASSERT_EQ(received.size(), c.Received.size());
        for (std::size_t i = 0; i < received.size(); ++i)
            EXPECT_TRUE(received[i] == c.Received[i]) << i << ": " << received[i].substr(0, 300);
        EXPECT_EQ(http.SentCount(), c.Code ? 0 : std::max(c.StreamSize - int(c.StreamPos), 0));
        if (c.Code == 0) {
            EXPECT_EQ(http.RequestType(), std::string(c.Answer) == "moved" ? httpGET : c.Request);
        }
        EXPECT_EQ(http.State(), httpReady);
    }
}

// A stream that gives less than it announced ends the POST with the reason, instead of leaving
// the server waiting for the rest.
TEST_F(HttpClientTest, APostWhoseStreamEndsEarlyFails) {
    TLoopbackServer server([](TLoopbackConnection& conn) {
        conn.ReadRequest();
        conn.ReadToEnd();
    });
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("form"));
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(20000, 'x'));
    }
    QFile stream(name);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    Http.URL = server.Url();
    Http.SendStream = &stream;
    int error = -1;
    Http.OnRequestDone = [&](THttpCli*, THttpRequest, int e) { error = e; };
    Http.RequestAsync(httpPOST);  // 20,000 bytes announced
    ASSERT_TRUE(QFile::resize(name, 100));
    ASSERT_TRUE(WaitUntil([&] { return error >= 0; }, 10000));
    EXPECT_EQ(error, httperrReadFailed);
    EXPECT_EQ(Http.RequestErrorText(), "Cannot read the data to post: it ended after 100 of 20000 bytes");
}

// A client used in a thread of its own: with MultiThreaded its synchronous requests wait in the
// socket's message pump on that thread, and finish while the application's thread handles
// nothing; a quit of the thread ends the waiting request as aborted.
TEST(HttpClientThreadTest, MultiThreadedRequestsWaitInTheSocketsPump) {
    TLoopbackServer server([](TLoopbackConnection& conn) {
        const std::string request = conn.ReadRequest();
        if (request.rfind("POST", 0) == 0) {
            conn.Read(5);
            conn.Write("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
        } else {
            conn.Write("HTTP/1.0 200 OK\r\n\r\n");
            conn.ReadToEnd();  // silent until the client hangs up
        }
    });
    std::string body, events;
    int code = -1, quitCode = -1;
    bool terminated = false;
    QThread* thread = QThread::create([&] {
        THttpCli http;
        http.SetMultiThreaded(true);
        http.IdleTimeoutMs = 20000;  // a broken pump fails the test instead of hanging it
        http.URL = "http://localhost:" + std::to_string(server.Port()) + "/form";
        QBuffer stream;
        stream.setData("a=1&b", 5);
        stream.open(QIODevice::ReadOnly);
        http.SendStream = &stream;
        http.OnSendEnd = [&](THttpCli*) { events += "se "; };
        http.OnDocData = [&](THttpCli* sender, const char* data, int length) {
            body.append(data, std::size_t(length));
            events += sender->thread() == QThread::currentThread() ? "d " : "elsewhere ";
        };
        try {
            http.Post();
            code = 0;
        } catch (const EHttpException& e) {
            code = e.ErrorCode;
        }
        http.OnHeaderEnd = [](THttpCli*) { QThread::currentThread()->quit(); };
        try {
            http.Get();
            quitCode = 0;
        } catch (const EHttpException& e) {
            quitCode = e.ErrorCode;
        }
        terminated = http.CtrlSocket()->Terminated();
    });
    thread->start();
    thread->wait();  // the application's thread handles nothing meanwhile
    delete thread;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(body, "ok");
    EXPECT_EQ(events, "se d ");
    EXPECT_EQ(quitCode, httperrAborted);
    EXPECT_TRUE(terminated);
}

struct TResponseCase {
    const char* Name;
    std::string Response;
    bool Bytewise;   // one byte a send
    bool KeepOpen;   // the server waits for the client to close
    std::string Body;
    int Status;
    int Code;
    const char* Events;
};

TEST_F(HttpClientTest, DeliversBodiesAndEndsOnce) {
    const std::string longLine(8192, 'a');
    const TResponseCase cases[] = {
        {"length", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, false, "hello", 200, 0, "hbe"},
        {"length, connection kept", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, true, "hello", 200, 0, "hbe"},
        {"bytes after the length", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello world", false, false, "hello", 200, 0, "hbe"},
        {"no length", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nline1\r\nline2\n", false, false, "line1\r\nline2\n", 200, 0, "hbe"},
        {"no length, byte by byte", "HTTP/1.0 200 OK\r\n\r\nline1\r\nline2\n", true, false, "line1\r\nline2\n", 200, 0, "hbe"},
        {"LF-only header", "HTTP/1.1 200 OK\nContent-Length: 3\n\nabc", false, false, "abc", 200, 0, "hbe"},
        {"length 0, connection kept", "HTTP/1.0 204 No Content\r\nContent-Length: 0\r\n\r\n", false, true, "", 204, 0, "h"},
        {"no header", "<html>\r\n<p>a</p>\n</html>", false, false, "<html>\r\n<p>a</p>\n</html>", 0, 0, "hbe"},
        {"no header, byte by byte", "<HTML>\n<p>a</p>\r\n", true, false, "<HTML>\n<p>a</p>\r\n", 0, 0, "hbe"},
        {"404 with body", "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!", false, false, "not here!", 404, 404, "hbe"},
        {"500 with body", "HTTP/1.0 500 Internal Server Error\r\n\r\noops", true, false, "oops", 500, 500, "hbe"},
        {"truncated body", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabcd", false, false, "abcd", 200, httperrBodyIncomplete, "hbe"},
        {"closed inside the header", "HTTP/1.0 200 OK\r\nContent-", false, false, "", 200, httperrHeaderIncomplete, "h"},
        {"closed before any byte", "", false, false, "", 0, httperrHeaderIncomplete, ""},
        {"length not a number", "HTTP/1.0 200 OK\r\nContent-Length: 12x\r\n\r\nabc", false, false, "", 200, httperrBadNumber, "h"},
        {"line too long", longLine, false, true, "", 0, httperrLineTooLong, ""},
    };
    for (const TResponseCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoopbackServer server([&c](TLoopbackConnection& conn) {
            conn.ReadRequest();
            if (c.Bytewise)
                conn.WriteBytewise(c.Response);
            else
                conn.Write(c.Response);
            if (c.KeepOpen)
                conn.ReadToEnd();
        });
        THttpCli http;
        http.IdleTimeoutMs = 5000;
        http.URL = server.Url("/doc");
        TFetch r = Fetch(http);
        EXPECT_EQ(r.Body, c.Body);
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(r.Code, c.Code) << r.Message;
        EXPECT_EQ(r.Events, c.Events);
        EXPECT_EQ(r.Done, 1);
        EXPECT_EQ(r.CompleteAtEnd, r.DocEnds > 0 && c.Code == 0);
        EXPECT_EQ(http.State(), httpReady);
    }
}

TEST_F(HttpClientTest, BodyThatComesAfterTheHeaderInALaterRead) {
    TLoopbackServer* self = nullptr;
    TLoopbackServer server([&self](TLoopbackConnection& conn) {
        conn.ReadRequest();
        conn.Write("HTTP/1.0 200 OK\r\nContent-Length: 11\r\n\r\nhello");
        self->WaitGate();  // until the client has handled the header
        conn.Write(" world");
    });
    self = &server;
    Http.URL = server.Url();
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    Http.RcvdStream = &file;
    TFetch r = Fetch(Http, [&] { server.OpenGate(); });
    EXPECT_EQ(r.Code, 0) << r.Message;
    EXPECT_EQ(r.Body, "hello world");
    EXPECT_EQ(file.data().toStdString(), "hello world");
    EXPECT_EQ(Http.RcvdCount(), 11);
}

// Relocations are followed (credentials only to the same host) up to a limit, and only to http.
TEST_F(HttpClientTest, Relocations) {
    struct TCase {
        const char* Name;
        std::function<std::string(int port)> Location;
        const char* SecondRequestLine;
        bool SameHost;
        int Code;
        int Connections;
    };
    const TCase cases[] = {
        {"relative", [](int) { return std::string("next?a=1#frag"); }, "GET /dir/next?a=1 HTTP/1.0", true, 0, 2},
        {"absolute path", [](int) { return std::string("/root"); }, "GET /root HTTP/1.0", true, 0, 2},
        {"absolute, scheme in capitals",
         [](int port) { return "HTTP://127.0.0.1:" + std::to_string(port) + "/abs"; }, "GET /abs HTTP/1.0", true, 0, 2},
        {"other host", [](int port) { return "http://localhost:" + std::to_string(port) + "/other"; },
         "GET /other HTTP/1.0", false, 0, 2},
        {"loop", [](int) { return std::string("page"); }, "GET /dir/page HTTP/1.0", true, httperrTooManyRelocations,
         THttpCli::MaxRelocations + 1},
        {"other scheme", [](int) { return std::string("https://127.0.0.1/secure"); }, "", true,
         httperrUnsupportedScheme, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        int port = 0;
        TLoopbackServer server([&](TLoopbackConnection& conn) {
            conn.ReadRequest();
            if (conn.Index == 0 || c.Code == httperrTooManyRelocations)
                conn.Write(std::string(c.SameHost ? "HTTP/1.0 200 OK" : "HTTP/1.0 302 Found") +
                           "\r\nLocation: " + c.Location(port) + "\r\n\r\nignored");
            else
                conn.Write("HTTP/1.0 200 OK\r\n\r\nthere");
        });
        port = server.Port();
        THttpCli http;
        http.URL = "http://u:p@127.0.0.1:" + std::to_string(port) + "/dir/page";
        int changes = 0;
        http.OnLocationChange = [&](THttpCli*) { ++changes; };
        TFetch r = Fetch(http);
        EXPECT_EQ(r.Code, c.Code) << r.Message;
        EXPECT_EQ(r.Body, c.Code == 0 ? "there" : "");
        EXPECT_EQ(r.Done, 1);
        EXPECT_EQ(changes, c.Connections - 1);
        std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(int(requests.size()), c.Connections);
        if (c.Connections < 2)
            continue;
        EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), c.SecondRequestLine);
        EXPECT_EQ(requests[1].find("Authorization: Basic dTpw\r\n") != std::string::npos, c.SameHost);
        EXPECT_EQ(requests[1].find("Host: localhost\r\n") != std::string::npos, !c.SameHost);
    }
}

TEST_F(HttpClientTest, FailuresRaiseFromGet) {
    struct TCase {
        const char* Name;
        std::function<void(THttpCli&, const TLoopbackServer&)> Setup;
        int Code;
        std::string Message;
    };
    const TCase cases[] = {
        {"refused port",
         [](THttpCli& h, const TLoopbackServer&) { h.URL = "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/"; },
         404, "Connection refused (Error #10061)"},
        {"unreachable at once", [](THttpCli& h, const TLoopbackServer&) { h.URL = "http://255.255.255.255/"; },
         404, "Network is unreachable (Error #10051)"},
        {"silent server", [](THttpCli& h, const TLoopbackServer& s) { h.URL = s.Url(), h.IdleTimeoutMs = 30; },
         10060, "Connection timed out (Error #10060)"},
        {"overall time-out",
         [](THttpCli& h, const TLoopbackServer& s) { h.URL = s.Url(), h.IdleTimeoutMs = 0, h.RequestTimeoutMs = 30; },
         10060, "Connection timed out (Error #10060)"},
        {"no host", [](THttpCli& h, const TLoopbackServer&) { h.URL = "http:///x"; }, 404,
         "can't resolve hostname to IP address"},
        {"other scheme", [](THttpCli& h, const TLoopbackServer&) { h.URL = "ftp://127.0.0.1/x"; },
         httperrUnsupportedScheme, "Unsupported scheme \"ftp\" in ftp://127.0.0.1/x"},
        {"aborted by a handler",
         [](THttpCli& h, const TLoopbackServer& s) {
             h.URL = s.Url(), h.OnHeaderData = [](THttpCli* sender, const std::string&) { sender->Abort(); };
         },
         httperrAborted, "HTTP request aborted"},
        {"event loop ended from outside",  // the program quits while Get waits
         [](THttpCli& h, const TLoopbackServer& s) {
             h.URL = s.Url(), h.OnHeaderData = [](THttpCli*, const std::string&) { QCoreApplication::exit(0); };
         },
         httperrAborted, "HTTP request aborted"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoopbackServer server([](TLoopbackConnection& conn) {
            conn.ReadRequest();
            conn.Write("HTTP/1.0 200 OK\r\n");
            conn.ReadToEnd();  // silent from here until the client gives up
        });
        THttpCli http;
        c.Setup(http, server);
        TFetch r = Fetch(http);
        EXPECT_EQ(r.Code, c.Code);
        EXPECT_EQ(r.Message, c.Message);
        EXPECT_EQ(http.State(), httpReady);
    }
    // Event loops run again once the application's own loop has run and ended.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

// Servers that never end their answer are cut off at the client's bounds; the server sees the
// connection end long before its own limit.
TEST_F(HttpClientTest, EndlessAnswersAreCutOff) {
    constexpr std::int64_t ServerLimit = 64 << 20;
    struct TCase {
        const char* Name;
        std::string Head, Piece;  // the head once, then the piece over and over
        std::int64_t MaxBody;
        int Code;
        const char* Message;
    };
    const TCase cases[] = {
        {"endless header", "HTTP/1.0 200 OK\r\n", "X-Padding: " + std::string(100, 'y') + "\r\n", -1,
         httperrHeaderTooLong, "HTTP header too long (more than 65536 bytes)"},
        {"endless body", "HTTP/1.0 200 OK\r\n\r\n", std::string(4096, 'x'), 10000, httperrTooLarge,
         "The document is larger than the 10000 bytes expected"},
        {"length above the limit", "HTTP/1.0 200 OK\r\nContent-Length: 10001\r\n\r\n", std::string(4096, 'x'),
         10000, httperrTooLarge, "The document is larger than the 10000 bytes expected"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::int64_t sent = 0;
        TFetch r;
        {
            TLoopbackServer server([&](TLoopbackConnection& conn) {
                conn.ReadRequest();
                if (conn.Write(c.Head))
                    while (sent < ServerLimit && conn.Write(c.Piece))
                        sent += std::int64_t(c.Piece.size());
            });
            THttpCli http;
            http.URL = server.Url();
            http.MaxBodySize = c.MaxBody;
            r = Fetch(http);
        }
        EXPECT_EQ(r.Code, c.Code);
        EXPECT_EQ(r.Message, c.Message);
        EXPECT_LE(std::int64_t(r.Body.size()), std::max<std::int64_t>(c.MaxBody, 0));
        EXPECT_LT(sent, ServerLimit);
    }
}

// A disk that fills up mid-body is named as the reason.
TEST_F(HttpClientTest, FullDiskIsNamed) {
    TLoopbackServer server([](TLoopbackConnection& conn) {
        conn.ReadRequest();
        conn.Write("HTTP/1.0 200 OK\r\n\r\n" + std::string(6000, 'x'));
    });
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("part")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    Http.URL = server.Url();
    Http.RcvdStream = &file;
    // The file may grow to 1,000 bytes: the write that crosses that is cut short as on a full disk.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 1000;
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    TFetch r = Fetch(Http);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(r.Code, httperrWriteFailed);
    EXPECT_EQ(r.Message, "Cannot write the received data: File too large");
}

TEST_F(HttpClientTest, ExceptionOfADocumentHandlerLeavesGet) {
    TLoopbackServer server([](TLoopbackConnection& conn) {
        conn.ReadRequest();
        conn.Write("HTTP/1.0 200 OK\r\n\r\nabc");
        conn.ReadToEnd();
    });
    Http.URL = server.Url();
    Http.OnDocData = [](THttpCli*, const char*, int) { throw std::runtime_error("disk full"); };
    EXPECT_THROW(Http.Get(), std::runtime_error);
    EXPECT_EQ(Http.State(), httpReady);
}

TEST_F(HttpClientTest, BusyWhileARequestRunsAndAsyncEnd) {
    TLoopbackServer server([](TLoopbackConnection& conn) {
        conn.ReadRequest();
        conn.Write("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    Http.URL = server.Url();
    int done = 0, error = -1;
    Http.OnRequestDone = [&](THttpCli*, THttpRequest, int e) { ++done, error = e; };
    Http.GetASync();
    try {
        Http.Get();
        ADD_FAILURE() << "a second request started";
    } catch (const EHttpException& e) {
        EXPECT_EQ(e.ErrorCode, httperrBusy);
        EXPECT_STREQ(e.what(), "HTTP component is busy");
    }
    ASSERT_TRUE(WaitUntil([&] { return done > 0; }, 10000));
    DrainEvents();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(error, 0);
}

TEST_F(HttpClientTest, ClientFreedWhileGetWaits) {
    TLoopbackServer server([](TLoopbackConnection& conn) {
        conn.ReadRequest();
        conn.Write("HTTP/1.0 200 OK\r\n\r\n");
        conn.ReadToEnd();
    });
    QPointer<THttpCli> http = new THttpCli;
    http->URL = server.Url();
    http->OnHeaderEnd = [](THttpCli* sender) { sender->deleteLater(); };
    try {
        http->Get();
        ADD_FAILURE() << "Get returned normally";
    } catch (const EHttpException& e) {
        EXPECT_EQ(e.ErrorCode, httperrAborted);
    }
    EXPECT_TRUE(http.isNull());
}

}  // namespace
