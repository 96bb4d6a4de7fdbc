// Tests of the scheduler worker against the scripted test service: the fault
// table (every fault followed by a job that must succeed), macros, the job
// slot, stopping, reconnecting and the peer check.

#include "SchedulerService.h"

#include "DiagCapture.h"

#include <QCoreApplication>
#include <QString>

#include <atomic>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>

using namespace sched_test;

namespace {

class SchedulerClient : public ::testing::Test {
 protected:
  void SetUp() override { QDR_REQUIRE_TOOL(kPython); }

  static int askUser(CVxQLocalSocketClient& client, SVxSchedulerMessage* reply) {
    SVxSchedulerMessage request;
    request.SetType(eSchedulerMsg_CurrentUser);
    return client.SendMsg_FUTURE(&request, reply);
  }

  static QString userOf(const SVxSchedulerMessage& reply) {
    SVxSchedulerUserRecord record{};
    if (reply.GetType() != eSchedulerMsg_CurrentUser || !reply.GetRecord(&record)) return QStringLiteral("<none>");
    return QString::fromUtf16(record.wsUserName);
  }

  static bool connected(CVxQLocalSocketClient& client) {
    return waitUntil([&] { return client.IsConnected(); });
  }

  // Starts the test service with `script` and a client for it; with `wait`,
  // until the client is connected.
  bool serve(const json& script = json::object(), bool wait = true) {
    if (!service.start(script)) return false;
    client.emplace(service.name());
    return !wait || connected(*client);
  }
  static json firstConnection(json steps) { return {{"connections", json::array({std::move(steps)})}}; }

  ShortTimeouts timeouts;
  qdr_test::DiagCapture diag;
  qdr_test::TempDir dir;
  TestService service{dir.path()};
  std::optional<CVxQLocalSocketClient> client;
};

// The head of the user-record reply as the service writes it.
const char* const kUserHeadHex =
    "7363686564756c65"
    "02000000"
    "04030000";

struct Fault {
  const char* name;
  json steps;        // the first connection; later ones are served plainly
  int status;        // of the job that meets the fault
  int maxMs;         // the job ends within this time
  int bodyMs = 300;  // the bound of header and body
};

TEST_F(SchedulerClient, EveryFaultEndsItsJobAndTheNextJobSucceeds) {
  const Fault faults[] = {
      {"bad magic",
       json::array({{{"read", 1}},
                    {{"send",
                      "7363686564756c58"
                      "02000000"
                      "00000000"}}}),
       -9, 900},
      {"length -1",
       json::array({{{"read", 1}},
                    {{"send",
                      "7363686564756c65"
                      "02000000"
                      "ffffffff"}}}),
       -9, 900},
      {"length 0x7FFFFFFF",
       json::array({{{"read", 1}},
                    {{"send",
                      "7363686564756c65"
                      "02000000"
                      "ffffff7f"}}}),
       -9, 2500, 5000},
      {"length bound + 1",
       json::array({{{"read", 1}},
                    {{"send",
                      "7363686564756c65"
                      "02000000"
                      "01000001"}}}),
       -9, 2500, 5000},
      {"header in two writes", json::array({{{"read", 1}}, {{"user", {10, 0.1}}}}), 0, 2500, 2000},
      {"header stalled past its bound", json::array({{{"read", 1}}, {{"user", {8, 0.6}}}}), -9, 900},
      {"body stalled past its bound, then a good frame",
       json::array({{{"read", 1}}, {{"user", {100, 0.6}}}, {{"user", 1}}}), -9, 900},
      {"connection dropped mid-frame",
       json::array({{{"read", 1}}, {{"send", std::string(kUserHeadHex) + "6100"}}, {{"close", 1}}}), -9, 900},
      {"reply never comes", json::array({{{"read", 1}}, {{"sleep", 1.5}}}), -9, 2500},
      {"macro before the reply", json::array({{{"read", 1}}, {{"frame", {3, textHex(u"m")}}}, {{"user", 1}}}), 0, 900},
  };
  // A refused length ends the job at once, long before the bound of the body it states.
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    qdr_internal::Timeouts().bodyMs = fault.bodyMs;
    qdr_test::TempDir folder;
    TestService service(folder.path());
    ASSERT_TRUE(service.start({{"connections", json::array({fault.steps})}, {"user", {"anna", "lab 2"}}}));
    CVxQLocalSocketClient client(service.name());
    std::atomic<int> macros{0};
    client.SetMacroCallback([&](char16_t* text) {
      EXPECT_EQ(std::u16string(text), u"m");
      ++macros;
      return 0;
    });
    ASSERT_TRUE(connected(client));

    SVxSchedulerMessage reply;
    reply.SetType(99);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(askUser(client, &reply), fault.status);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(fault.maxMs));
    if (fault.status == 0) {
      EXPECT_EQ(userOf(reply), QStringLiteral("anna"));
    } else {
      EXPECT_EQ(reply.GetType(), 99);  // a failed job leaves the holder as it was
    }

    SVxSchedulerMessage next;
    EXPECT_EQ(askUser(client, &next), 0);
    EXPECT_EQ(userOf(next), QStringLiteral("anna"));
    if (std::string(fault.name).starts_with("macro")) {
      EXPECT_EQ(macros.load(), 1);
    }
  }
}

TEST_F(SchedulerClient, AWriteThatDoesNotLeaveInItsBoundFails) {
  // The service reads nothing for a while: a frame larger than the socket's buffers cannot leave.
  ASSERT_TRUE(serve(firstConnection(json::array({{{"sleep", 1.0}}, {{"close", 1}}}))));
  qdr_internal::Timeouts().writeMs = 200;
  const std::u16string big(4 << 20, u'b');
  SVxSchedulerMessage request;
  request.SetType(eSchedulerMsg_FatalError);
  request.SetText(big.c_str());
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(client->SendMsg_FUTURE(&request, nullptr), -9);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 900ms);
  EXPECT_TRUE(diag.containsMessage(u"CVxQLocalSocketClient::sendMSG Failed to send message. Actually written: "));
  EXPECT_FALSE(diag.containsMessage(u"Actually written: 8388624"));
  SVxSchedulerMessage reply;
  EXPECT_EQ(askUser(*client, &reply), 0);
}

TEST_F(SchedulerClient, WithoutAServiceAJobEndsAtOnce) {
  CVxQLocalSocketClient client(QString::fromStdString(dir.file("nobody.sock")));
  EXPECT_STREQ(client.metaObject()->className(), "CVxQLocalSocketClient");
  EXPECT_FALSE(client.WaitForSocketReady(0));
  ASSERT_TRUE(client.WaitForSocketReady(2));
  SVxSchedulerMessage request;
  request.SetType(eSchedulerMsg_FatalError);
  request.SetText(u"x");
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(client.SendMsg_FUTURE(&request, nullptr), -9);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 500ms);
  EXPECT_TRUE(diag.containsMessage(u"CVxQLocalSocketClient::sendMSG() ERROR: invalid socket "));
  EXPECT_FALSE(client.IsConnected());
}

TEST_F(SchedulerClient, ACallerThatGivesUpLeavesTheWorkerSound) {
  ASSERT_TRUE(serve(firstConnection(json::array({{{"hold", 1}}}))));
  qdr_internal::Timeouts().callerMs = 150;
  {
    SVxSchedulerMessage reply;
    reply.SetType(42);
    EXPECT_EQ(askUser(*client, &reply), -1);
    EXPECT_EQ(reply.GetType(), 42);
    EXPECT_TRUE(diag.containsMessage(u"CVxQLocalSocketClient::SendMsg_FUTURE ERROR - job process timeout"));
  }  // the caller's holder is gone while the worker still waits for the reply
  qdr_internal::Timeouts().callerMs = 3000;
  SVxSchedulerMessage next;
  EXPECT_EQ(askUser(*client, &next), 0);
  EXPECT_EQ(userOf(next), QStringLiteral("operator"));
}

TEST_F(SchedulerClient, MacrosReachTheCallbackWithZeroUnitsAfterThem) {
  qdr_test::DetailScope detail;
  ASSERT_TRUE(serve(firstConnection(json::array({{{"frame", {3, textHex(u"abc")}}},
                                                 {{"sleep", 0.3}},
                                                 {{"frame", {3, textHex(u"abc")}}},
                                                 {{"frame", {9, "00"}}},
                                                 {{"serve", 1}}}))));
  ASSERT_TRUE(waitUntil([&] { return diag.containsMessage(u"no macro callback defined"); }));

  std::atomic<int> calls{0};
  std::u16string seen;
  client->SetMacroCallback([&](char16_t* text) {
    seen.assign(text, 8);
    ++calls;
    return 1;
  });
  ASSERT_TRUE(waitUntil([&] { return calls.load() == 1; }));
  EXPECT_EQ(seen, std::u16string(u"abc\0\0\0\0\0", 8));
  // The odd frame of another type is read and dropped: the connection stays.
  SVxSchedulerMessage reply;
  EXPECT_EQ(askUser(*client, &reply), 0);
  EXPECT_TRUE(diag.containsMessage(u"CVxQLocalSocketClient::ReceiveMessage - begin - some data are waiting 24 bytes"));
}

TEST_F(SchedulerClient, TheCallbackCannotStallOrEndTheWorker) {
  ASSERT_TRUE(serve(firstConnection(json::array({{{"sleep", 0.1}}, {{"macros", 2}}, {{"serve", 1}}})), false));
  std::atomic<int> calls{0};
  std::atomic<int> inner{99};
  client->SetMacroCallback([&](char16_t*) -> uint64_t {
    if (++calls == 1) {
      SVxSchedulerMessage request;
      request.SetType(eSchedulerMsg_FatalError);
      const auto begin = std::chrono::steady_clock::now();
      inner = client->SendMsg_FUTURE(&request, nullptr);
      EXPECT_LT(std::chrono::steady_clock::now() - begin, 100ms);
      return 0;
    }
    throw std::runtime_error("host fault");
  });
  ASSERT_TRUE(waitUntil([&] { return calls.load() == 2; }));
  EXPECT_EQ(inner.load(), -1);
  EXPECT_TRUE(diag.containsMessage(u"called from the macro callback"));
  ASSERT_TRUE(waitUntil([&] { return diag.containsMessage(u"the macro callback raised an exception"); }));
  SVxSchedulerMessage reply;
  EXPECT_EQ(askUser(*client, &reply), 0);
}

TEST_F(SchedulerClient, StoppingEndsEveryWait) {
  // A destructor right after the constructor ends the thread.
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) CVxQLocalSocketClient client(QString::fromStdString(dir.file("none.sock")));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);

  // A reply wait with the full built-in bound ends at the stop; its caller is released.
  qdr_internal::ResetTimeouts();
  ASSERT_TRUE(serve(firstConnection(json::array({{{"hold", 1}}}))));
  std::atomic<int> status{1};
  std::thread caller([&] {
    SVxSchedulerMessage reply;
    status = askUser(*client, &reply);
  });
  ASSERT_EQ(service.waitFrames(1).size(), 1u);
  const auto stop = std::chrono::steady_clock::now();
  client.reset();
  caller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - stop, 1s);
  EXPECT_EQ(status.load(), -9);
}

TEST_F(SchedulerClient, AnIdleWorkerSleeps) {
  ASSERT_TRUE(serve());
  const uint64_t before = qdr_internal::WorkerWakeups();
  std::this_thread::sleep_for(300ms);
  EXPECT_LE(qdr_internal::WorkerWakeups() - before, 2u);
}

// Type 5 with a text body; the echo service answers with the same type and body.
int echoRound(CVxQLocalSocketClient& client, const std::u16string& text, QString* answer) {
  SVxSchedulerMessage request;
  request.SetType(eSchedulerMsg_ConcatIDUpdated);
  request.SetText(text.c_str());
  SVxSchedulerMessage reply;
  const int status = client.SendMsg_FUTURE(&request, &reply);
  if (reply.GetType() == eSchedulerMsg_ConcatIDUpdated) reply.GetText(answer);
  return status;
}

TEST_F(SchedulerClient, ConcurrentCallersEachGetTheirOwnReply) {
  // Every fifth answer is followed by a frame nobody asked for: taken as a
  // reply, it would shift every later one.
  ASSERT_TRUE(serve(firstConnection(json::array({{{"echo", 5}}}))));
  constexpr int kThreads = 8;
  constexpr int kRounds = 25;
  std::atomic<int> ok{0};
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t)
    callers.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const std::u16string text =
            u"caller " + std::u16string(1, char16_t(u'A' + t)) + u" round " + std::u16string(1, char16_t(u'a' + round));
        QString answer;
        const int status = echoRound(*client, text, &answer);
        if (status == 0 && answer == QString::fromStdU16String(text)) {
          ++ok;
        } else if (failures[t].empty()) {
          failures[t] = "status " + std::to_string(status) + ", reply '" + answer.toStdString() + "' to '" +
                        QString::fromStdU16String(text).toStdString() + "'";
        }
      }
    });
  for (auto& c : callers) c.join();
  for (const std::string& f : failures) EXPECT_EQ(f, "");
  EXPECT_EQ(ok.load(), kThreads * kRounds);
  // The unasked frames were dropped with a line each, at the normal level.
  EXPECT_TRUE(
      diag.containsMessage(u"CVxQLocalSocketClient::sendMSG - a frame of type 5 that no request asked for, dropped"));
}

TEST_F(SchedulerClient, AFrameThatArrivedBeforeTheRequestIsNotItsReply) {
  // While the worker is inside the macro callback a frame nobody asked for
  // arrives and a job is placed: the job must not take that frame.
  ASSERT_TRUE(serve(firstConnection(json::array(
      {{{"sleep", 0.2}}, {{"frame", {3, textHex(u"m")}}}, {{"frame", {6, textHex(u"stray")}}}, {{"serve", 1}}}))));
  std::atomic<bool> inCallback{false};
  client->SetMacroCallback([&](char16_t*) -> uint64_t {
    inCallback = true;
    std::this_thread::sleep_for(300ms);
    return 0;
  });
  ASSERT_TRUE(waitUntil([&] { return inCallback.load(); }));
  SVxSchedulerMessage reply;
  EXPECT_EQ(askUser(*client, &reply), 0);
  EXPECT_EQ(userOf(reply), QStringLiteral("operator"));
  EXPECT_TRUE(diag.containsMessage(u"a frame of type 6 that no request asked for, dropped"));
}

TEST_F(SchedulerClient, AMacroStreamDoesNotHoldAJobPastItsBound) {
  const json streaming = json::array({{{"read", 1}}, {{"stream", 2.5}}, {{"hold", 1}}});
  ASSERT_TRUE(serve({{"connections", json::array({streaming, streaming})}}));
  std::atomic<int> macros{0};
  client->SetMacroCallback([&](char16_t*) -> uint64_t { return ++macros; });
  qdr_internal::Timeouts().replyMs = 300;
  SVxSchedulerMessage reply;
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(askUser(*client, &reply), -9);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1000ms);
  EXPECT_GT(macros.load(), 0);

  // A stop is seen as well, with the built-in bounds and the stream still running.
  qdr_internal::ResetTimeouts();
  ASSERT_TRUE(connected(*client));
  std::thread caller([&] {
    SVxSchedulerMessage r;
    EXPECT_EQ(askUser(*client, &r), -9);
  });
  ASSERT_TRUE(waitUntil([&] { return service.frames().size() >= 2; }));
  std::this_thread::sleep_for(100ms);
  begin = std::chrono::steady_clock::now();
  client.reset();
  caller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1000ms);
}

TEST_F(SchedulerClient, AJobWaitsForTheSlotWithinItsBound) {
  // The first job is in service for 1 s; the second waits in the slot, the
  // third for the slot: within its bound it is served, past it dropped with a
  // line at the normal level (a dropped notice is lost data).
  struct Case {
    int thirdBoundMs;
    int thirdStatus;
  } cases[] = {{3000, 0}, {200, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thirdBoundMs);
    qdr_internal::Timeouts().callerMs = 3000;
    qdr_internal::Timeouts().replyMs = 3000;
    qdr_test::TempDir folder;
    TestService service(folder.path());
    ASSERT_TRUE(service.start(firstConnection(json::array({{{"read", 1}}, {{"sleep", 1.0}}, {{"user", 1}}}))));
    CVxQLocalSocketClient client(service.name());
    ASSERT_TRUE(connected(client));
    diag.clear();
    std::atomic<int> first{1}, second{1};
    std::thread one([&] {
      SVxSchedulerMessage reply;
      first = askUser(client, &reply);
    });
    ASSERT_EQ(service.waitFrames(1).size(), 1u);
    std::thread two([&] {
      SVxSchedulerMessage reply;
      second = askUser(client, &reply);
    });
    // Long enough for the second caller to have read its own bound and
    // taken the slot, even when its thread starts late.
    std::this_thread::sleep_for(300ms);
    qdr_internal::Timeouts().callerMs = c.thirdBoundMs;
    SVxSchedulerMessage notice;
    notice.SetType(eSchedulerMsg_JobResult);
    const int third = client.SendMsg_FUTURE(&notice, nullptr);
    one.join();
    two.join();
    EXPECT_EQ(first.load(), 0);
    EXPECT_EQ(second.load(), 0);
    EXPECT_EQ(third, c.thirdStatus);
    EXPECT_FALSE(CVxLogFile::Detail());
    EXPECT_EQ(diag.containsMessage(u"CVxQLocalSocketClient::SendMsg_FUTURE - Assign failed, probably unfinished job"),
              c.thirdStatus != 0);
  }
}

TEST_F(SchedulerClient, DestructionReleasesEveryCallerAtOnce) {
  // Built-in bounds: a job in service, one in the slot and a caller waiting
  // for the slot all return at the destruction.
  qdr_internal::ResetTimeouts();
  ASSERT_TRUE(serve(firstConnection(json::array({{{"hold", 1}}}))));
  std::atomic<int> done{0};
  std::atomic<int> calling{0};
  std::vector<std::thread> callers;
  std::vector<int> status(3, 1);
  for (int i = 0; i < 3; ++i) {
    callers.emplace_back([&, i] {
      SVxSchedulerMessage reply;
      ++calling;
      status[i] = askUser(*client, &reply);
      ++done;
    });
    if (i == 0) {
      ASSERT_EQ(service.waitFrames(1).size(), 1u);
    }
  }
  // A thread that starts late on a loaded machine must not meet a client
  // that is already gone.
  ASSERT_TRUE(waitUntil([&] { return calling.load() == 3; }));
  std::this_thread::sleep_for(300ms);  // the other two are inside SendMsg_FUTURE by now
  EXPECT_EQ(done.load(), 0);
  const auto begin = std::chrono::steady_clock::now();
  client.reset();
  for (auto& c : callers) c.join();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1000ms);
  EXPECT_EQ(status[0], -9);
  EXPECT_EQ(status[1], -1);
  EXPECT_EQ(status[2], -1);
}

TEST_F(SchedulerClient, AFullListenQueueDoesNotSpin) {
  // A listener that never accepts, its queue filled by connections of its own.
  const std::string path = dir.file("full.sock");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  std::vector<int> queued;
  for (int i = 0; i < 16; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      break;
    }
    queued.push_back(fd);
  }
  ASSERT_LT(queued.size(), 16u);

  qdr_internal::Timeouts().reconnectMs = 50;
  const auto cpu = [] {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
  };
  {
    CVxQLocalSocketClient full(QString::fromStdString(path));
    ASSERT_TRUE(full.WaitForSocketReady(2));
    const double before = cpu();
    std::this_thread::sleep_for(600ms);
    EXPECT_LT(cpu() - before, 150.0);
    EXPECT_FALSE(full.IsConnected());
    // A job meets the connect bound (1 s here) and ends with -9.
    SVxSchedulerMessage request;
    request.SetType(eSchedulerMsg_FatalError);
    EXPECT_EQ(full.SendMsg_FUTURE(&request, nullptr), -9);
  }
  for (int fd : queued) ::close(fd);
  ::close(listener);
}

TEST_F(SchedulerClient, AServiceThatClosesAtOnceIsNotCalledAgainAndAgain) {
  // Every connection is accepted and closed at once, every other one after a
  // broken frame: the worker calls again at the reconnect interval, not as
  // fast as the service lets it (each call wakes the worker at least once).
  json closing = json::array();
  for (int i = 0; i < 400; ++i)
    closing.push_back(i % 2 ? json::array({{{"close", 1}}}) : json::array({{{"send", "00"}}, {{"close", 1}}}));
  qdr_internal::Timeouts().reconnectMs = 50;
  ASSERT_TRUE(service.start({{"connections", closing}}));
  client.emplace(service.name());
  ASSERT_TRUE(client->WaitForSocketReady(2));
  const uint64_t before = qdr_internal::WorkerWakeups();
  std::this_thread::sleep_for(600ms);
  EXPECT_LE(qdr_internal::WorkerWakeups() - before, 60u);
}

TEST_F(SchedulerClient, ANormalRunWritesNothing) {
  ASSERT_TRUE(serve(firstConnection(json::array({{{"sleep", 0.2}}, {{"macros", 3}}, {{"serve", 1}}}))));
  std::atomic<int> macros{0};
  client->SetMacroCallback([&](char16_t*) -> uint64_t { return ++macros; });
  ASSERT_TRUE(waitUntil([&] { return macros.load() == 3; }));
  SVxSchedulerMessage reply;
  EXPECT_EQ(askUser(*client, &reply), 0);
  SVxSchedulerMessage notice;
  notice.SetType(eSchedulerMsg_JobResult);
  EXPECT_EQ(client->SendMsg_FUTURE(&notice, nullptr), 0);
  EXPECT_TRUE(diag.empty()) << qdr_test::toUtf8(diag.records().front().message);
}

TEST_F(SchedulerClient, ABareNameResolvesAsQtResolvesIt) {
  // QLocalSocket looks for a bare name in the temporary folder: here the test's own.
  const char* previous = std::getenv("TMPDIR");
  const std::string kept = previous ? previous : "";
  ::setenv("TMPDIR", dir.path().c_str(), 1);
  ASSERT_TRUE(service.start());
  CVxQLocalSocketClient bare(QStringLiteral("scheduler.sock"));
  EXPECT_TRUE(connected(bare));
  SVxSchedulerMessage reply;
  EXPECT_EQ(askUser(bare, &reply), 0);
  if (previous) {
    ::setenv("TMPDIR", kept.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

TEST_F(SchedulerClient, TheCallbackCanBeReplacedWhileItRuns) {
  constexpr int kMacros = 200;
  ASSERT_TRUE(serve(firstConnection(json::array({{{"sleep", 0.1}}, {{"macros", kMacros}}})), false));
  std::atomic<int> calls{0};
  auto counting = [&](char16_t* text) -> uint64_t {
    ++calls;
    return text[0];
  };
  client->SetMacroCallback(counting);
  std::atomic<bool> done{false};
  std::thread replacer([&] {
    for (int i = 0; i < 2000 && !done; ++i) {
      std::string captured(64, 'x');  // state the callback owns, freed with it
      client->SetMacroCallback([&calls, captured](char16_t*) -> uint64_t {
        ++calls;
        return captured.size();
      });
    }
  });
  EXPECT_TRUE(waitUntil([&] { return calls.load() >= kMacros; }));
  done = true;
  replacer.join();
  EXPECT_EQ(calls.load(), kMacros);
}

TEST_F(SchedulerClient, TheClientMeetsARestartedService) {
  ASSERT_TRUE(serve());
  SVxSchedulerMessage reply;
  EXPECT_EQ(askUser(*client, &reply), 0);
  service.stop();
  ASSERT_TRUE(waitUntil([&] { return !client->IsConnected(); }));
  ASSERT_TRUE(service.start({{"user", {"bert", ""}}}));
  ASSERT_TRUE(connected(*client));
  EXPECT_EQ(askUser(*client, &reply), 0);
  EXPECT_EQ(userOf(reply), QStringLiteral("bert"));
}

TEST_F(SchedulerClient, APeerOfAnotherUserIsDropped) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching the service's user needs root";
  constexpr int kNobody = 65534;
  // The service's user must reach its folder; the client's folder stays private otherwise.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
  const std::string shared = dir.file("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  TestService service(shared);
  ASSERT_TRUE(service.start({{"uid", kNobody}}));
  CVxQLocalSocketClient client(service.name());
  ASSERT_TRUE(waitUntil([&] { return diag.containsMessage(u"the peer runs as uid 65534, connection dropped"); }));
  EXPECT_FALSE(client.IsConnected());
  SVxSchedulerMessage reply;
  EXPECT_EQ(askUser(client, &reply), -9);
  EXPECT_TRUE(service.frames().empty());
}

TEST_F(SchedulerClient, WorksInAHostWithACoreApplication) {
  int argc = 1;
  char name[] = "scheduler_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  ASSERT_TRUE(serve());
  SVxSchedulerMessage reply;
  EXPECT_EQ(askUser(*client, &reply), 0);
  EXPECT_EQ(userOf(reply), QStringLiteral("operator"));
}

}  // namespace
