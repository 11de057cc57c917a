// The HTTP layer of the daemon with a real client: what its page, health and metrics say,
// who may ask, and conversions posted to it, converted by the real engine on this
// thread, which stands in for the scan loop on the other side of the mailbox.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <sys/stat.h>

#include <future>
#include <thread>

#include "server/DaemonMailbox.h"
#include "server/Dispatch.h"
#include "server/EngineFactory.h"
#include "server/FailedFiles.h"
#include "server/PathNames.h"
#include "server/http/HealthReport.h"
#include "server/http/HtmlText.h"
#include "server/http/HttpServer.h"
#include "server/http/MetricsText.h"
#include "server/http/StatusPage.h"
#include "server/http/UploadedDocument.h"
#include "engine/CreatePDF.h"
#include "support/ContentChecks.h"
#include "support/IsolatedEnvironment.h"
#include "support/TestBounds.h"

namespace vd::test {
namespace {

using namespace std::chrono_literals;
using http::HttpServer;
using http::HttpSettings;

// The scan loop's side of the mailbox, turned by the test: it converts with the real engine
// and carries out retries and pauses on the status it publishes.
class StandInLoop {
 public:
  explicit StandInLoop(DaemonMailbox& mailbox, DaemonStatus status) : mailbox_(mailbox), status_(std::move(status)) {
    mailbox_.publish(status_);
  }

  // Waits up to the time given for requests and handles them; conversions are held instead
  // while holding() is set.
  void turn(std::chrono::milliseconds bound) {
    pollfd wake{mailbox_.descriptor(), POLLIN, 0};
    poll(&wake, 1, static_cast<int>(bound.count()));
    for (const auto& request : mailbox_.take()) handle(request);
  }
  // Turns until the future is ready (the client's answer has come).
  template <class T>
  T until(std::future<T> answer) {
    const Deadline deadline(120s, "a request to the HTTP server");
    while (answer.wait_for(0s) != std::future_status::ready) turn(20ms);
    return answer.get();
  }

  std::vector<std::shared_ptr<DaemonRequest>> held;
  bool holding = false;
  std::vector<PauseFolder> pauses;

 private:
  void handle(const std::shared_ptr<DaemonRequest>& request) {
    if (const auto* convert = std::get_if<ConvertDocument>(&request->what())) {
      if (holding) return held.push_back(request);
      std::string failure;
      try {
        if (!engine_) engine_ = defaultEngineFactory()();
        ConvertWithEngine(*engine_, {convert->output, convert->input, GetExtension(convert->name), convert->security});
      } catch (const std::exception& error) {
        failure = error.what();
      }
      status_.stats.record(ConverterName(GetExtension(convert->name)), failure.empty(), 0.2);
      mailbox_.publish(status_);
      request->finish(failure.empty() ? DaemonRequest::End::Done : DaemonRequest::End::Failed, failure);
    } else if (const auto* retry = std::get_if<ReturnFailed>(&request->what())) {
      try {
        ReturnFailedFile(status_.folders.at(retry->folder).inputDir, retry->name);
        request->finish(DaemonRequest::End::Done);
      } catch (const std::exception& error) {
        request->finish(DaemonRequest::End::Failed, error.what());
      }
    } else if (const auto* pause = std::get_if<PauseFolder>(&request->what())) {
      pauses.push_back(*pause);
      status_.folders.at(pause->folder).paused = pause->paused;
      mailbox_.publish(status_);
      request->finish(DaemonRequest::End::Done);
    }
  }

  DaemonMailbox& mailbox_;
  DaemonStatus status_;
  std::unique_ptr<CreatePDF> engine_;
};

DaemonStatus oneFolder(const std::string& input, const std::string& output) {
  DaemonStatus status;
  status.version = "9.9.9";
  status.startedSteady = std::chrono::steady_clock::now();
  status.started = std::chrono::system_clock::now();
  FolderStatus folder;
  folder.name = "scans";
  folder.inputDir = input;
  folder.outputDir = output;
  folder.claimed = true;
  folder.lastPass = status.startedSteady;
  folder.lastPassWall = status.started;
  status.folders.push_back(folder);
  status.lanes = {{false, "idle"}};
  return status;
}

class HttpServerTest : public IsolatedTest {
 protected:
  void SetUp() override { runSetup(environment); }

  // Starts a server on a free loopback port with the settings changed as asked.
  void serve(const std::function<void(HttpSettings&)>& change = {}) {
    HttpSettings settings;
    settings.address = {"127.0.0.1", 0, true};
    if (change) change(settings);
    server_ = std::make_unique<HttpServer>(settings, mailbox_);
    server_->start();
  }
  httplib::Client client(const httplib::Headers& headers = {}) {
    httplib::Client client("127.0.0.1", server_->port());
    client.set_read_timeout(120, 0);
    client.set_default_headers(headers);
    return client;
  }
  // A request on a thread of its own while the stand-in loop turns here.
  httplib::Result post(const std::string& target, const std::string& body,
                       const std::string& type = "application/octet-stream", const httplib::Headers& headers = {}) {
    return loop_.until(std::async(std::launch::async,
                                  [=, this] { return client(headers).Post(target.c_str(), body, type.c_str()); }));
  }
  httplib::Result get(const std::string& target, const httplib::Headers& headers = {}) {
    return loop_.until(std::async(std::launch::async, [=, this] { return client(headers).Get(target.c_str()); }));
  }

  const std::string input_ = scratchFolder("in");
  DaemonMailbox mailbox_;
  StandInLoop loop_{mailbox_, oneFolder(input_, scratchFolder("out"))};
  std::unique_ptr<HttpServer> server_;
};

// A name with markup, quotes, an ampersand, a line feed and bytes that are no UTF-8 shows as
// text everywhere: page, hidden form value (exact bytes, so Retry finds the file), JSON, metrics.
TEST(HttpTextsTest, NamesShowAsTextAndNeverAsMarkup) {
  const std::string name = "a<script>alert(1)<\\script>&\"q'\nx\xff.ps";
  EXPECT_EQ(http::HtmlText(name),
            "a&lt;script&gt;alert(1)&lt;\\script&gt;&amp;&quot;q&#39;\xE2\x90\x8Ax\xEF\xBF\xBD.ps");
  std::string back;
  ASSERT_TRUE(http::FromHex(http::ToHex(name), back));
  EXPECT_EQ(back, name);
  EXPECT_FALSE(http::FromHex("4g", back));

  DaemonStatus status = oneFolder("/in", "/out");
  status.folders[0].name = name;
  status.folders[0].inHand = {{"/in/" + name, "/out/x.pdf", 0, {}, 40, 3}};
  KeepOutcome(status.folders[0].outcomes, {{}, "/in/" + name, "", 0, 1.5, "broke <b>"});
  http::PageContext context;
  context.failed = {{{{name, "reason with <i>markup</i>"}}, 1}};
  context.formToken = "f0f0";
  const std::string page = http::StatusPage(status, context);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_NE(page.find("value=\"" + http::ToHex(name) + "\""), std::string::npos);
  EXPECT_NE(page.find("<progress max=\"100\" value=\"40\">"), std::string::npos);

  const http::HealthVerdict verdict = http::JudgeHealth(status, status.startedSteady);
  const std::string json = http::HealthJson(status, verdict, status.startedSteady);
  EXPECT_NE(json.find("\"name\": \"a<script>alert(1)<\\\\script>&\\\"q'\\u000ax\xEF\xBF\xBD.ps\""), std::string::npos)
      << json;
  const std::string metrics = http::MetricsText(status, {3});
  EXPECT_NE(metrics.find("vellumdock_failed_files{folder=\"a<script>alert(1)<\\\\script>&\\\"q'\\nx\xEF\xBF\xBD.ps\"} 3"),
            std::string::npos)
      << metrics;
}

// Each bucket counts every conversion that took at most its bound; +Inf and _count are the
// total, _sum the seconds; outcomes by converter; restarts of every kind from zero.
TEST(HttpTextsTest, MetricsCountByConverterInCumulativeBuckets) {
  DaemonStatus status = oneFolder("/in", "/out");
  status.folders[0].filesWaiting = 7;
  status.lanes = {{true, "converting"}, {false, "idle"}};
  status.workerRestarts = {{"office", 2}};
  for (const double seconds : {0.05, 0.3, 0.3, 4.0, 900.0}) status.stats.record("image", seconds < 100, seconds);
  const std::string text = http::MetricsText(status, {1});
  ExpectContainsAll(text, {"# TYPE vellumdock_conversions_total counter\n",
                           "vellumdock_conversions_total{converter=\"image\",outcome=\"converted\"} 4\n",
                           "vellumdock_conversions_total{converter=\"image\",outcome=\"failed\"} 1\n",
                           "# TYPE vellumdock_conversion_seconds histogram\n",
                           "vellumdock_conversion_seconds_bucket{converter=\"image\",le=\"0.10000000000000001\"} 1\n",
                           "vellumdock_conversion_seconds_bucket{converter=\"image\",le=\"0.5\"} 3\n",
                           "vellumdock_conversion_seconds_bucket{converter=\"image\",le=\"5\"} 4\n",
                           "vellumdock_conversion_seconds_bucket{converter=\"image\",le=\"600\"} 4\n",
                           "vellumdock_conversion_seconds_bucket{converter=\"image\",le=\"+Inf\"} 5\n",
                           "vellumdock_conversion_seconds_sum{converter=\"image\"} 904.64999999999998\n",
                           "vellumdock_conversion_seconds_count{converter=\"image\"} 5\n",
                           "vellumdock_files_waiting{folder=\"scans\"} 7\n", "vellumdock_failed_files{folder=\"scans\"} 1\n",
                           "vellumdock_lanes 2\n", "vellumdock_lanes_busy 1\n",
                           "vellumdock_worker_restarts_total{kind=\"interpreter\"} 0\n",
                           "vellumdock_worker_restarts_total{kind=\"office\"} 2\n"});
}

// Unavailable when a folder has had no pass for three intervals (from the start before
// its first), when no lane can start, while stopping, and before the loop has published
// anything; a paused folder is not waited for.
TEST(HttpTextsTest, HealthFollowsTheLoopsPasses) {
  const DaemonStatus base = oneFolder("/in", "/out");
  const SteadyTime start = base.startedSteady;
  struct Case {
    const char* what;
    std::function<void(DaemonStatus&)> change;
    std::chrono::seconds later;
    bool healthy;
  };
  const Case cases[] = {
      {"a pass just now", [](DaemonStatus&) {}, 1s, true},
      {"three intervals without a pass", [](DaemonStatus&) {}, 16s, false},
      {"just within three intervals", [](DaemonStatus&) {}, 14s, true},
      {"no pass yet, started long ago", [](DaemonStatus& s) { s.folders[0].lastPass.reset(); }, 16s, false},
      {"paused", [](DaemonStatus& s) { s.folders[0].paused = true; }, 600s, true},
      {"lanes cannot start", [](DaemonStatus& s) { s.lanesCannotStart = "vellumdk-lane is missing"; }, 1s, false},
      {"stopping", [](DaemonStatus& s) { s.stopping = true; }, 1s, false},
      {"nothing published", [](DaemonStatus& s) { s = DaemonStatus(); }, 1s, false},
  };
  for (const Case& c : cases) {
    DaemonStatus status = base;
    c.change(status);
    const http::HealthVerdict verdict = http::JudgeHealth(status, start + c.later);
    EXPECT_EQ(verdict.healthy, c.healthy) << c.what;
    EXPECT_EQ(verdict.problems.empty(), c.healthy) << c.what;
  }
}

// Addresses: numeric or localhost, loopback told apart; tokens: bearer or basic password,
// nothing else; hosts: only loopback names pass without a token.
TEST(HttpTextsTest, AddressesTokensAndHosts) {
  struct Address {
    const char* text;
    bool accepted;
    const char* host;
    bool loopback;
  };
  for (const Address& a : std::initializer_list<Address>{{"127.0.0.1:8080", true, "127.0.0.1", true},
                                                         {"localhost:0", true, "127.0.0.1", true},
                                                         {"[::1]:9", true, "::1", true},
                                                         {"127.8.9.10:80", true, "127.8.9.10", true},
                                                         {"0.0.0.0:8080", true, "0.0.0.0", false},
                                                         {"[::]:8080", true, "::", false},
                                                         {"192.168.1.4:8080", true, "192.168.1.4", false},
                                                         {"example.org:80", false, "", false},
                                                         {"127.0.0.1", false, "", false},
                                                         {"127.0.0.1:65536", false, "", false},
                                                         {"127.0.0.1:-1", false, "", false}}) {
    std::string problem;
    const auto address = http::ParseListenAddress(a.text, problem);
    ASSERT_EQ(address.has_value(), a.accepted) << a.text << ": " << problem;
    if (address) {
      EXPECT_EQ(address->host, a.host);
      EXPECT_EQ(address->loopback, a.loopback) << a.text;
    } else {
      EXPECT_FALSE(problem.empty());
    }
  }
  const std::string token = "s3cret-t0ken-of-32-characters-xx";
  EXPECT_TRUE(http::CarriesToken("Bearer " + token, token));
  EXPECT_TRUE(http::CarriesToken("bearer  " + token, token));
  // "operator:<token>" in base64, as a browser sends it.
  EXPECT_TRUE(http::CarriesToken("Basic b3BlcmF0b3I6czNjcmV0LXQwa2VuLW9mLTMyLWNoYXJhY3RlcnMteHg=", token));
  for (const std::string& wrong : {"Bearer " + token + "x", "Bearer " + token.substr(1), std::string("Bearer"),
                                  "Token " + token, std::string(), token}) {
    EXPECT_FALSE(http::CarriesToken(wrong, token)) << wrong;
  }
  for (const char* host : {"localhost", "localhost:8080", "127.0.0.1:80", "[::1]:8080", "LOCALHOST", ""}) {
    EXPECT_TRUE(http::NamesLoopback(host)) << host;
  }
  for (const char* host : {"evil.example", "evil.example:8080", "localhost.evil.example", "10.0.0.1:80", "[::2]"}) {
    EXPECT_FALSE(http::NamesLoopback(host)) << host;
  }
}

TEST_F(HttpServerTest, ConvertsWhatIsPostedAndSaysWhoseFaultAFailureWas) {
  serve([](HttpSettings& s) { s.maxUploadBytes = 1 << 20; });
  const std::string png = ReadBytes(Corpus("png/basn2c16.png"));
  httplib::Result made = post("/convert?name=photo%20one.png", png);
  ASSERT_TRUE(made);
  ASSERT_EQ(made->status, 200) << made->body;
  EXPECT_EQ(made->get_header_value("Content-Type"), "application/pdf");
  EXPECT_NE(made->get_header_value("Content-Disposition").find("filename=\"photo one.pdf\""), std::string::npos);
  WriteBytes(scratch("made.pdf"), made->body);
  EXPECT_EQ(PageCount(scratch("made.pdf")), 1);

  // The same as a form's file field.
  httplib::Client form = client();
  form.set_read_timeout(120, 0);
  const httplib::MultipartFormDataItems items = {{"note", "a field that is no file", "", ""},
                                                 {"file", png, "C:\\scans\\form.png", "image/png"}};
  httplib::Result multipart = loop_.until(std::async(std::launch::async, [&] { return form.Post("/convert", items); }));
  ASSERT_TRUE(multipart);
  ASSERT_EQ(multipart->status, 200) << multipart->body;
  EXPECT_NE(multipart->get_header_value("Content-Disposition").find("filename=\"form.pdf\""), std::string::npos);

  struct Refused {
    const char* what;
    std::string target;
    std::string body;
    int status;
    const char* reason;
  };
  const Refused refused[] = {
      {"a broken image", "/convert?name=bad.png", ReadBytes(Corpus("broken/badcrc.png")), 422, "bad.png"},
      {"a script", "/convert?name=join.scr", "a.ps\r\n", 415, "Script files"},
      {"a PDF", "/convert?name=x.PDF", "%PDF-1.4", 415, "PDF already"},
      {"no name", "/convert", png, 400, "file name"},
      {"a path for a name", "/convert?name=..", png, 400, "Not a file name"},
      {"nothing", "/convert?name=empty.png", "", 400, "empty"},
      {"past the bound", "/convert?name=big.png", std::string((1 << 20) + 1, 'x'), 413, "larger than 1048576 bytes"},
  };
  for (const Refused& r : refused) {
    httplib::Result answer = post(r.target, r.body);
    ASSERT_TRUE(answer) << r.what;
    EXPECT_EQ(answer->status, r.status) << r.what << ": " << answer->body;
    EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json") << r.what;
    EXPECT_NE(answer->body.find(r.reason), std::string::npos) << r.what << ": " << answer->body;
  }
  // Past the bound in chunks of unknown length, and announced to a client that waits for
  // leave to send it: refused all the same.
  httplib::Result chunked = loop_.until(std::async(std::launch::async, [&] {
    return client().Post(
        "/convert?name=big.png",
        [](std::size_t offset, httplib::DataSink& sink) {
          const std::string block(1 << 16, 'x');
          return offset > (2 << 20) ? (sink.done(), true) : sink.write(block.data(), block.size());
        },
        "image/png");
  }));
  ASSERT_TRUE(chunked) << httplib::to_string(chunked.error());
  EXPECT_EQ(chunked->status, 413) << chunked->body;
  WriteBytes(scratch("big.png"), std::string(2 << 20, 'x'));
  std::string curlOutput;
  EXPECT_EQ(RunProgram("curl", {"-sS", "-H", "Expect: 100-continue", "--data-binary", "@" + scratch("big.png"),
                                "-w", "%{http_code}", "-o", "/dev/null",
                                "http://127.0.0.1:" + std::to_string(server_->port()) + "/convert?name=big.png"},
                       &curlOutput),
            0);
  EXPECT_EQ(curlOutput, "413");
  // Nothing of theirs is left behind in the temporary folder.
  for (const std::string& entry : DirectoryEntries(temporaryBase())) {
    EXPECT_NE(entry.rfind(std::string(http::kUploadPrefix) + std::to_string(getpid()) + "-", 0), 0u) << entry;
  }
}

// Past the conversions in hand and waiting, a client is told the server is busy; past the
// job bound, that it took too long; the one held then still ends and its folder goes.
TEST_F(HttpServerTest, BusyAndTooLongAreTheServersFault) {
  serve([](HttpSettings& s) {
    s.waitingPerLane = 0;
    s.jobBound = 2s;
  });
  loop_.holding = true;
  const std::string png = ReadBytes(Corpus("png/basn2c16.png"));
  auto first = std::async(std::launch::async, [&] { return client().Post("/convert?name=a.png", png, "image/png"); });
  while (loop_.held.empty()) loop_.turn(20ms);
  httplib::Result second = post("/convert?name=b.png", png);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 503) << second->body;
  EXPECT_EQ(second->get_header_value("Retry-After"), "5");
  httplib::Result late = loop_.until(std::move(first));
  ASSERT_TRUE(late);
  EXPECT_EQ(late->status, 504) << late->body;
  EXPECT_TRUE(loop_.held.front()->abandoned());
  loop_.held.front()->finish(DaemonRequest::End::Done);
  EXPECT_EQ(get("/health")->status, 200);
}

// With a token, nothing answers without it, not even which paths exist; without one, only
// requests addressed to the loopback interface are answered.
TEST_F(HttpServerTest, TheTokenRuleAndTheLoopbackRule) {
  const std::string token = "a-token-nobody-guesses-0123456789";
  serve([&](HttpSettings& s) { s.token = token; });
  WriteBytes(input_ + "/secret name.ps", "%!PS");
  KeepFailedFile(input_, "secret name.ps", "a reason");
  for (const std::string target : {"/", "/health", "/metrics", "/nothing-here"}) {
    httplib::Result answer = get(target);
    ASSERT_TRUE(answer) << target;
    EXPECT_EQ(answer->status, 401) << target;
    EXPECT_EQ(answer->body.find("secret"), std::string::npos) << target;
    EXPECT_NE(answer->get_header_value("WWW-Authenticate").find("Basic"), std::string::npos);
    EXPECT_EQ(get(target, {{"Authorization", "Bearer wrong-token-nobody-guesses-01234"}})->status, 401) << target;
  }
  EXPECT_EQ(post("/convert?name=a.txt", "words")->status, 401);
  EXPECT_EQ(post("/retry", "folder=0", "application/x-www-form-urlencoded")->status, 401);
  httplib::Result page = get("/", {{"Authorization", "Bearer " + token}});
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("secret name.ps"), std::string::npos);
  EXPECT_EQ(get("/", {httplib::make_basic_authentication_header("me", token)})->status, 200);

  server_.reset();
  serve();
  EXPECT_EQ(get("/health")->status, 200);
  EXPECT_EQ(get("/health", {{"Host", "localhost:1234"}})->status, 200);
  httplib::Result rebound = get("/", {{"Host", "attacker.example"}});
  EXPECT_EQ(rebound->status, 403);
  EXPECT_EQ(rebound->body.find("secret"), std::string::npos);
}

// Retry puts exactly the file named back (a name with a line feed in it too), only from a
// form of this page; Pause reaches the loop for its folder.
TEST_F(HttpServerTest, TheFormsReachTheLoopOnlyFromThePage) {
  serve();
  const std::string name = "odd\nname <b>.ps";
  WriteBytes(input_ + "/bystander.txt", "stays");
  ASSERT_EQ(KeepFailedFile(input_, "bystander.txt", "Its reason."), input_ + "/failed/bystander.txt");
  WriteBytes(input_ + "/" + name, "%!PS");
  KeepFailedFile(input_, name, "The job failed: <stackunderflow>");
  const std::string page = get("/")->body;
  EXPECT_NE(page.find("odd\xE2\x90\x8Aname &lt;b&gt;.ps"), std::string::npos);
  EXPECT_NE(page.find("The job failed: &lt;stackunderflow&gt;"), std::string::npos);
  const std::size_t value = page.find("name=\"form\" value=\"") + 19;
  const std::string formToken = page.substr(value, page.find('"', value) - value);
  ASSERT_EQ(formToken.size(), 32u) << page;

  const std::string form = "application/x-www-form-urlencoded";
  const std::string retry = "folder=0&file=" + http::ToHex(name);
  httplib::Result forged = post("/retry", retry + "&form=" + std::string(32, '0'), form);
  EXPECT_EQ(forged->status, 403);
  EXPECT_TRUE(FileExistsOnDisk(input_ + "/failed/" + name));
  EXPECT_EQ(post("/retry", "folder=3&file=00&form=" + formToken, form)->status, 400);
  httplib::Result unknown = post("/retry", "folder=0&file=" + http::ToHex("gone.ps") + "&form=" + formToken, form);
  EXPECT_EQ(unknown->status, 409);
  EXPECT_NE(unknown->body.find("no failed file is named gone.ps"), std::string::npos);

  httplib::Result retried = post("/retry", retry + "&form=" + formToken, form);
  EXPECT_EQ(retried->status, 303);
  EXPECT_EQ(retried->get_header_value("Location"), "/#folder-0");
  EXPECT_EQ(ReadBytes(input_ + "/" + name), "%!PS");
  EXPECT_EQ(ListFailedFiles(input_, 10).count, 1u);
  EXPECT_EQ(ListFailedFiles(input_, 10).files[0].reason, "Its reason.");

  EXPECT_EQ(post("/pause", "folder=0&form=" + formToken, form)->status, 303);
  ASSERT_EQ(loop_.pauses.size(), 1u);
  EXPECT_TRUE(loop_.pauses[0].paused);
  EXPECT_NE(get("/")->body.find("action=\"/resume\""), std::string::npos);
}

}  // namespace
}  // namespace vd::test
