// Tests of CVxSchedulerSupport: the socket name in the settings store, the
// client and mode it makes, and the exact frames of every sender as the test
// service unpacks them with Python's struct.

#include "qdr_system/Scheduler/CVxSchedulerSupport.h"

#include "SchedulerService.h"

#include "DiagCapture.h"

#include "w32_system/VxRegistry.h"

#include <set>
#include <string>
#include <thread>

using namespace sched_test;

// Passes its arguments straight to GetRegistryValueString, so a test can choose the value name,
// the fallback and the write flag by itself, apart from Initialize().
struct SchedulerSupportTestAccess {
  static const char16_t* read(const char16_t* name, const char16_t* fallback, bool write) {
    return CVxSchedulerSupport::GetRegistryValueString(name, fallback, write);
  }
};

namespace {

// The tests read, write and delete SocketName under this key directly. It has to be the key that
// Initialize() uses, or the stored names set up here would have no effect.
constexpr const char16_t* kKey = u"Software\\Quillon Works\\Misc\\Taskmarshal";

// Widens each byte to one UTF-16 unit without decoding, which is right for ASCII only. The socket
// paths and the "thread/notice" texts passed in must stay ASCII.
std::u16string utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// CVxSchedulerSupport keeps its client and mode in static members, so the fixture sets a known
// state before each test and removes the client after it. A test may end with a live client,
// because TearDown() runs before the service and the folder are destroyed.
class SchedulerSupport : public ::testing::Test {
 protected:
  // The settings go to the test's own temporary folder. The mode has to be reset by hand, because
  // Deinitialize() leaves it as it was and the previous test's mode would show through.
  void SetUp() override {
    VX_SetRegistryFolder(dir.pathW().c_str());
    CVxSchedulerSupport::m_bSchedulerModeType = eSchedulerMode_None;
  }
  // The client goes first, while the service, the folder and the short bounds still exist. Only
  // then is the folder override taken back.
  void TearDown() override {
    CVxSchedulerSupport::Deinitialize();
    VX_SetRegistryFolder(nullptr);
  }

  // Gives "<absent>" for any result other than VX_OK, so a missing value can be told from a stored
  // empty one. The buffer is larger than the 300-unit name that one test stores, so that name can
  // be read back whole.
  std::u16string storedName() {
    char16_t buffer[512] = {};
    return VX_RegGetString(kKey, u"SocketName", buffer, 512) == VX_OK ? std::u16string(buffer) : u"<absent>";
  }

  // Initialize() may return before the connection stands, so tests that need one poll for it here,
  // for up to the 3 seconds that waitUntil allows by default.
  bool serviceConnected() {
    return waitUntil([] { return CVxSchedulerSupport::GetSchedulerConnected(); });
  }

  // The order of these members matters, since they are destroyed from the last to the first: the
  // service process ends before its folder is removed, and the built-in bounds come back last.
  ShortTimeouts timeouts;
  qdr_test::DiagCapture diag;
  qdr_test::TempDir dir;
  TestService service{dir.path()};
};

TEST_F(SchedulerSupport, AnEmptyNameWithoutAStoredOneMakesNoClient) {
  CVxSchedulerSupport::Initialize(CVxStringW(), true);
  // An empty string and not "<absent>": Initialize() has written the empty name to the store,
  // although it makes no client from it.
  EXPECT_EQ(storedName(), u"");
  EXPECT_EQ(CVxSchedulerSupport::sm_pSocketClient.load(), nullptr);
  EXPECT_EQ(CVxSchedulerSupport::GetSchedulerModeType(), eSchedulerMode_None);
  EXPECT_FALSE(CVxSchedulerSupport::GetSchedulerModeActive());
  EXPECT_FALSE(CVxSchedulerSupport::GetSchedulerConnected());

  // Without a client: silent senders but for the two "not connected" lines.
  diag.clear();
  // The text put in beforehand shows that a failed call leaves the caller's string alone instead
  // of clearing it.
  CVxStringW user(u"kept");
  EXPECT_FALSE(CVxSchedulerSupport::GetCurrentUser(&user, nullptr));
  EXPECT_EQ(user, CVxStringW(u"kept"));
  CVxSchedulerSupport::VX_Message(u"a", u"b", 1, 2);
  CVxSchedulerSupport::NotifyJobResult(u"a", ESchedulerMsgJobResult{}, nullptr);
  CVxSchedulerSupport::SendFatalError(u"f");
  CVxSchedulerSupport::SendCustomMessage(1, u"c");
  CVxSchedulerSupport::SetMacroCallback([](char16_t*) { return uint64_t{0}; });
  EXPECT_TRUE(diag.empty());
  CVxSchedulerSupport::NotifyConcatIDUpdated(u"c7");
  CVxSchedulerSupport::NotifyCurrentWellplateBarcode(u"w9");
  EXPECT_EQ(diag.traceCount(), 2u);
  EXPECT_TRUE(diag.containsMessage(u"CVxSchedulerSupport::NotifyConcatIDUpdated(c7) - ERROR Socket is not connected"));
  EXPECT_TRUE(
      diag.containsMessage(u"CVxSchedulerSupport::NotifyCurrentWellplateBarcode(w9) - ERROR Socket is not connected"));

  // The mode does not make a connection.
  CVxSchedulerSupport::m_bSchedulerModeType = eSchedulerMode_Active;
  EXPECT_TRUE(CVxSchedulerSupport::GetSchedulerModeActive());
  EXPECT_FALSE(CVxSchedulerSupport::GetSchedulerConnected());
}

// Each row runs a full cycle of Initialize(), connect and Deinitialize() against the same running
// service, so it also shows that a new client can be made after the last one was removed.
TEST_F(SchedulerSupport, TheGivenNameOrTheStoredOneIsUsed) {
  QDR_REQUIRE_TOOL(kPython);
  ASSERT_TRUE(service.start());
  const std::u16string path = utf16(service.path());

  // In the last row the stored name has 300 units, more than the 255 that fit beside the zero. The
  // given path is used for the connection, yet the long value stays in the store, unlike in the
  // first row, where the given name replaces it.
  struct Case {
    const char* what;
    std::u16string stored;  // empty: absent
    std::u16string given;
    std::u16string storedAfter;
    bool active;
  } cases[] = {
      {"given name replaces another stored one", u"elsewhere.sock", path, path, false},
      {"empty name takes the stored one", path, u"", path, true},
      {"a stored value too long for its buffer is passed over", std::u16string(300, u'x'), path,
       std::u16string(300, u'x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row has to start without the value, since the row before leaves its own name in the
    // store.
    VX_RegDeleteValue(kKey, u"SocketName");
    if (!c.stored.empty()) {
      ASSERT_EQ(VX_RegSetString(kKey, u"SocketName", c.stored.c_str()), VX_OK);
    }
    CVxSchedulerSupport::Initialize(CVxStringW(c.given), c.active);
    EXPECT_EQ(storedName(), c.storedAfter);
    EXPECT_EQ(CVxSchedulerSupport::GetSchedulerModeType(), c.active ? eSchedulerMode_Active : eSchedulerMode_Client);
    EXPECT_TRUE(serviceConnected());
    CVxSchedulerSupport::Deinitialize();
    // Deinitialize() removes the client and with it the connection, but the mode chosen by
    // Initialize() remains.
    EXPECT_EQ(CVxSchedulerSupport::sm_pSocketClient.load(), nullptr);
    EXPECT_FALSE(CVxSchedulerSupport::GetSchedulerConnected());
    EXPECT_EQ(CVxSchedulerSupport::GetSchedulerModeType(), c.active ? eSchedulerMode_Active : eSchedulerMode_Client);
  }
}

// No service listens on either path, so this is about the client object and not its connection.
// The second call still updates the stored name and the mode and logs the redefinition, while the
// pointer stays the same.
TEST_F(SchedulerSupport, ASecondInitializeKeepsTheClient) {
  CVxSchedulerSupport::Initialize(CVxStringW(utf16(dir.file("one.sock"))), false);
  CVxQLocalSocketClient* first = CVxSchedulerSupport::sm_pSocketClient;
  ASSERT_NE(first, nullptr);
  CVxSchedulerSupport::Initialize(CVxStringW(utf16(dir.file("two.sock"))), true);
  EXPECT_EQ(CVxSchedulerSupport::sm_pSocketClient.load(), first);
  EXPECT_EQ(storedName(), utf16(dir.file("two.sock")));
  EXPECT_EQ(CVxSchedulerSupport::GetSchedulerModeType(), eSchedulerMode_Active);
  EXPECT_TRUE(diag.containsMessage(u"CVxSchedulerSupport::SetSocketServerName(" + utf16(dir.file("two.sock")) +
                                   u") - redefinition"));
  // A null name must not drop the existing client either.
  CVxSchedulerSupport::SetSocketServerName(nullptr);
  EXPECT_EQ(CVxSchedulerSupport::sm_pSocketClient.load(), first);
}

TEST_F(SchedulerSupport, AnAbsentValueIsStoredOnlyWhenAsked) {
  // The "read Other" line checked below is a detail line, which is written only while details are
  // switched on.
  qdr_test::DetailScope detail;
  const char16_t* fallback = u"fallback";
  // Both sides are plain pointers, so this compares addresses: the fallback itself is handed back.
  // The later checks against a std::u16string compare the text.
  EXPECT_EQ(SchedulerSupportTestAccess::read(u"Other", fallback, false), fallback);
  char16_t buffer[16];
  EXPECT_EQ(VX_RegGetString(kKey, u"Other", buffer, 16), VX_E_NOTFOUND);
  EXPECT_EQ(SchedulerSupportTestAccess::read(u"Other", fallback, true), fallback);
  // The previous call stored "fallback", so that text comes back and the new fallback "unused" is
  // ignored.
  EXPECT_EQ(SchedulerSupportTestAccess::read(u"Other", u"unused", false), std::u16string(u"fallback"));
  EXPECT_TRUE(diag.containsMessage(u"CVxSchedulerSupport::GetRegistryValueString read Other: fallback"));
  // 255 units and the zero fit the buffer.
  const std::u16string longest(255, u'n');
  ASSERT_EQ(VX_RegSetString(kKey, u"Other", longest.c_str()), VX_OK);
  EXPECT_EQ(SchedulerSupportTestAccess::read(u"Other", fallback, false), longest);
}

TEST_F(SchedulerSupport, EverySenderWritesItsExactFrame) {
  QDR_REQUIRE_TOOL(kPython);
  const std::string none = "";
  // The script has to match the calls below one for one. The first six reads take five one-way
  // messages and the user request, which gets a proper answer. Each later read takes one request
  // and is followed by a scripted reply: types 5 and 6 fit their notices, 4 and 7 do not fit, type
  // 2 carries only 10 bytes, and the last request gets a type-3 macro frame before its real
  // answer.
  ASSERT_TRUE(service.start({{"user", {"anna", "lab 2"}},
                             {"connections", json::array({json::array({
                                                 {{"read", 6}},
                                                 {{"user", 1}},
                                                 {{"read", 1}},
                                                 {{"frame", {5, none}}},
                                                 {{"read", 1}},
                                                 {{"frame", {6, none}}},
                                                 {{"read", 1}},
                                                 {{"frame", {4, none}}},
                                                 {{"read", 1}},
                                                 {{"frame", {7, none}}},
                                                 {{"read", 1}},
                                                 {{"frame", {2, "00112233445566778899"}}},
                                                 {{"read", 1}},
                                                 {{"frame", {3, textHex(u"mac")}}},
                                                 {{"user", 1}},
                                             })})}}));
  qdr_test::DetailScope detail;
  CVxSchedulerSupport::Initialize(CVxStringW(utf16(service.path())), true);
  ASSERT_TRUE(serviceConnected());
  std::u16string macro;
  CVxSchedulerSupport::SetMacroCallback([&](char16_t* text) {
    macro = text;
    return uint64_t{0};
  });

  // Longer than the 128 units of the first text field in a job-result record, to show where the
  // text is cut.
  const std::u16string long200(200, u'L');
  CVxSchedulerSupport::VX_Message(u"A", u"B", 7, -1);
  CVxSchedulerSupport::NotifyJobResult(long200.c_str(), static_cast<ESchedulerMsgJobResult>(-5), nullptr);
  // The %s has to arrive as written, which shows that the text is not used as a format string.
  CVxSchedulerSupport::SendFatalError(u"boom %s");
  // The value is 2 plus 2^32. The frame is expected to read "2;x", so only the low 32 bits are
  // sent.
  CVxSchedulerSupport::SendCustomMessage(2 + (int64_t{1} << 32), u"x");
  CVxSchedulerSupport::NotifyJobResult(nullptr, static_cast<ESchedulerMsgJobResult>(0x7FFFFFFF), u"second");
  CVxStringW user(u"old"), second(u"old");
  EXPECT_TRUE(CVxSchedulerSupport::GetCurrentUser(&user, &second));
  EXPECT_EQ(user, CVxStringW(u"anna"));
  EXPECT_EQ(second, CVxStringW(u"lab 2"));
  EXPECT_TRUE(diag.containsMessage(u"CVxSchedulerSupport::GetCurrentUser() Logging as anna"));
  EXPECT_TRUE(diag.containsMessage(u"CVxSchedulerSupport::VX_Message(A, B, 7, -1)"));

  diag.clear();
  // These two replies have the type of their request, so no error line may appear. The next notice
  // is answered with type 4 instead of 5 and has to be reported.
  CVxSchedulerSupport::NotifyConcatIDUpdated(u"c1");
  CVxSchedulerSupport::NotifyCurrentWellplateBarcode(u"w1");
  EXPECT_FALSE(diag.containsMessage(u"Invalit"));
  CVxSchedulerSupport::NotifyConcatIDUpdated(u"c2");
  EXPECT_TRUE(diag.containsMessage(u"CVxSchedulerSupport::NotifyConcatIDUpdated ERROR: Invalit response type: 4"));
  user = u"old";
  EXPECT_FALSE(CVxSchedulerSupport::GetCurrentUser(&user, nullptr));
  EXPECT_TRUE(diag.containsMessage(u"CVxSchedulerSupport::GetCurrentUser ERROR: Invalit response type: 7"));
  EXPECT_FALSE(CVxSchedulerSupport::GetCurrentUser(&user, &second));  // a type-2 reply of 10 bytes
  EXPECT_EQ(user, CVxStringW(u"old"));
  // Still the text from the first, successful call: neither the reply of the wrong type nor the
  // short one wrote to the caller's strings.
  EXPECT_EQ(second, CVxStringW(u"lab 2"));
  // A macro before the reply goes to the callback; the reply still counts.
  EXPECT_TRUE(CVxSchedulerSupport::GetCurrentUser(nullptr, nullptr));
  EXPECT_EQ(macro, u"mac");

  // Twelve frames: the six before the first answer, three notices and three more user requests.
  // Waiting is needed because a one-way sender gets no sign that its frame was logged.
  const std::vector<json> frames = service.waitFrames(12);
  ASSERT_EQ(frames.size(), 12u);
  for (const json& f : frames) EXPECT_TRUE(f["exact"].get<bool>()) << f.dump();
  struct Expect {
    int type;
    std::string text;
  } texts[] = {{0, "7:-1:B:A"}, {4, "boom %s"}, {7, "2;x"}, {2, ""}, {5, "c1"}, {6, "w1"}, {5, "c2"}};
  // Positions of the expected texts among the logged frames. 1 and 4 are left out because they are
  // job results with a different layout, checked further down. The first text, "7:-1:B:A", shows
  // that VX_Message(A, B, 7, -1) sends its numbers first and its two texts in reverse order.
  const int order[] = {0, 2, 3, 5, 6, 7, 8};
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    const json& f = frames[order[i]];
    EXPECT_EQ(f["type"], texts[i].type);
    // A user request has no body, so its length is checked in place of a text and its ending zero.
    if (texts[i].type == 2) {
      EXPECT_EQ(f["length"], 0);
    } else {
      EXPECT_EQ(f["text"], texts[i].text);
      EXPECT_TRUE(f["terminated"].get<bool>());
    }
  }
  // The job-result records, unpacked with '<i256s512s'.
  EXPECT_EQ(frames[1]["type"], 1);
  // 4 bytes of code, 256 of first text and 512 of second text make 772. The length does not depend
  // on how long the texts are.
  EXPECT_EQ(frames[1]["length"], 772);
  EXPECT_EQ(frames[1]["code"], -5);
  EXPECT_EQ(frames[1]["text"], std::string(127, 'L'));
  // The raw field is hex with four digits per unit, so digit 508 starts the 128th and last unit.
  // It must be zero: 127 units of the 200 were kept, and the field still ends with its terminator.
  EXPECT_EQ(frames[1]["text_raw"].get<std::string>().substr(127 * 4), std::string(4, '0'));
  EXPECT_EQ(frames[1]["text2"], "");
  EXPECT_EQ(frames[4]["code"], 0x7FFFFFFF);
  EXPECT_EQ(frames[4]["text"], "");
  EXPECT_EQ(frames[4]["text2"], "second");
}

// 16 threads with 50 notices each make 800 different texts, plus the user request and the message
// sent first. Because every text is unique, a set of 800 proves that no notice was lost or mixed
// with another.
TEST_F(SchedulerSupport, EveryNoticeOfConcurrentSendersArrivesQuietly) {
  QDR_REQUIRE_TOOL(kPython);
  ASSERT_TRUE(service.start());
  CVxSchedulerSupport::Initialize(CVxStringW(utf16(service.path())), false);
  ASSERT_TRUE(serviceConnected());
  EXPECT_TRUE(CVxSchedulerSupport::GetCurrentUser(nullptr, nullptr));
  CVxSchedulerSupport::VX_Message(u"a", u"b", 1, 2);
  constexpr int kThreads = 16;
  constexpr int kNotices = 50;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t)
    senders.emplace_back([t] {
      for (int i = 0; i < kNotices; ++i) {
        const std::u16string text = utf16(std::to_string(t) + "/" + std::to_string(i));
        CVxSchedulerSupport::NotifyJobResult(text.c_str(), static_cast<ESchedulerMsgJobResult>(t), nullptr);
      }
    });
  for (auto& s : senders) s.join();
  const std::vector<json> frames = service.waitFrames(2 + kThreads * kNotices, 10s);
  std::set<std::string> texts;
  for (const json& f : frames)
    if (f["type"] == 1) texts.insert(f["text"].get<std::string>());
  EXPECT_EQ(texts.size(), std::size_t{kThreads * kNotices});
  // A normal run (detail lines off) writes nothing.
  EXPECT_TRUE(diag.empty()) << qdr_test::toUtf8(diag.records().front().message);
}

TEST_F(SchedulerSupport, DeinitializeWhileSendersRunFreesNothingUnderThem) {
  QDR_REQUIRE_TOOL(kPython);
  ASSERT_TRUE(service.start());
  // A sender inside the client when it goes is released at once, not at its
  // bound, and nothing it touches is freed under it. The bound is long and the
  // check far below it: under ThreadSanitizer on a loaded machine the end of
  // the worker's thread alone can take a second or two.
  constexpr auto kSenderBound = 15s;
  constexpr auto kReleased = 6s;
  // Has to be set before the senders start. The fixture's ShortTimeouts puts the built-in value
  // back at the end.
  qdr_internal::Timeouts().callerMs = int(std::chrono::milliseconds(kSenderBound).count());
  const CVxStringW name(utf16(service.path()));
  std::atomic<bool> stop{false};
  std::vector<std::thread> senders;
  for (int t = 0; t < 6; ++t)
    senders.emplace_back([&, t] {
      const auto end = std::chrono::steady_clock::now() + 8s;
      while (!stop && std::chrono::steady_clock::now() < end) {
        // Odd threads wait for a reply and even ones only send, so Deinitialize() meets both kinds
        // of caller.
        if (t % 2) {
          CVxSchedulerSupport::GetCurrentUser(nullptr, nullptr);
        } else {
          CVxSchedulerSupport::NotifyJobResult(u"job", static_cast<ESchedulerMsgJobResult>(1), u"done");
        }
        // Without a client every call returns at once: six threads spinning
        // on them would only starve the worker and the test.
        if (!CVxSchedulerSupport::GetSchedulerConnected() && !CVxSchedulerSupport::sm_pSocketClient)
          std::this_thread::sleep_for(1ms);
      }
    });
  std::chrono::steady_clock::duration slowest{};
  // Stops after the first round that is too slow, so a failing run does not repeat the long wait
  // up to 25 times.
  for (int round = 0; round < 25 && slowest < kReleased; ++round) {
    CVxSchedulerSupport::Initialize(name, false);
    // The pause runs from 5 to 11 ms over the rounds, so that Deinitialize() catches the senders
    // and the connection at different stages.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + round % 7));
    const auto begin = std::chrono::steady_clock::now();
    CVxSchedulerSupport::Deinitialize();
    slowest = std::max(slowest, std::chrono::steady_clock::now() - begin);
  }
  stop = true;
  for (auto& s : senders) s.join();
  EXPECT_LT(slowest, kReleased);
}

TEST_F(SchedulerSupport, DeinitializeFromTheCallbackIsRefused) {
  QDR_REQUIRE_TOOL(kPython);
  // The delay of 0.1 seconds leaves time to install the callback after the connection is made. A
  // macro frame that came earlier would find no callback, and the wait below would run out.
  ASSERT_TRUE(service.start(
      {{"connections", json::array({json::array({{{"sleep", 0.1}}, {{"frame", {3, textHex(u"q")}}}})})}}));
  CVxSchedulerSupport::Initialize(CVxStringW(utf16(service.path())), false);
  std::atomic<bool> called{false};
  CVxSchedulerSupport::SetMacroCallback([&](char16_t*) {
    CVxSchedulerSupport::Deinitialize();
    // Set only after Deinitialize() has returned, so the checks below look at the state after the
    // refusal and not during it.
    called = true;
    return uint64_t{0};
  });
  ASSERT_TRUE(waitUntil([&] { return called.load(); }));
  // The refused call leaves one assertion and the client in place, and the user request below
  // shows that the client can still be used.
  EXPECT_NE(CVxSchedulerSupport::sm_pSocketClient.load(), nullptr);
  EXPECT_EQ(diag.assertionCount(), 1u);
  EXPECT_TRUE(CVxSchedulerSupport::GetCurrentUser(nullptr, nullptr));
}

TEST_F(SchedulerSupport, TheScheduledRunFlagIsKept) {
  EXPECT_FALSE(CVxSchedulerSupport::GetSchedulerAPI_IsScheduledRun());
  CVxSchedulerSupport::SetSchedulerAPI_IsScheduledRun(true);
  EXPECT_TRUE(CVxSchedulerSupport::GetSchedulerAPI_IsScheduledRun());
  // Put back to false because the flag is static and outlives this test.
  CVxSchedulerSupport::SetSchedulerAPI_IsScheduledRun(false);
  EXPECT_EQ(std::u16string(CVxSchedulerSupport::sm_psName), u"");
}

}  // namespace
