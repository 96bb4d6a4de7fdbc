// The thumbnail description record: copies, locations from files
// and from database records (through counting fakes of the database objects,
// whose references must balance), and the pieces of a location text.
#include "qdr_system/time/CVxDateTime.h"
#include "qdr_system/types/SVxThumbnailDescription.h"
#include "qdr_system/types/db_types.h"
#include "qdr_system/variant/CVxVariant.h"

#include "DiagCapture.h"
#include "OutsideTool.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using Thumb = SVxThumbnailDescription;
using qdr_test::toUtf8;

// A database whose every object counts the references it handed out; a
// Release beyond them counts as an over-release. Switches make calls fail.
struct FakeDB {
  // Running totals over the life of one FakeDB. Each successful handOut adds one to handedOut and
  // each matched Release one to released, so a correct caller leaves them equal.
  int handedOut = 0, released = 0, overReleased = 0;
  // Each switch makes the matching getter refuse: it returns VX_E_FAIL, leaves the out pointer as
  // the caller set it and counts no reference.
  bool noTable = false, noSession = false, noUser = false, noField = false;
  // Statuses other than VX_OK are passed back as they stand, except accountStatus: GetAccountName
  // turns any failure into VX_E_FAIL.
  int accountStatus = VX_OK, sessionNameStatus = VX_OK, tableNameStatus = VX_OK;
  int timeStampStatus = VX_OK, idStatus = VX_OK;
  CVxVariant idValue{static_cast<__int64>(42), u"id"};
  CVxDateTime timeStamp{static_cast<int64_t>(1'700'000'000'000)};

  // Supplies the Release half of an interface; the nested types below add the getters. The objects
  // are plain members of FakeDB, so a reference here is bookkeeping only and the last Release
  // destroys nothing.
  template <class Interface>
  struct Object : Interface {
    FakeDB* db = nullptr;
    int references = 0;
    void Release() override {
      // The count stops at zero instead of going negative, so a later hand-out can't cancel an
      // extra Release and hide it.
      if (references == 0) {
        ++db->overReleased;
        return;
      }
      --references;
      ++db->released;
    }
  };
  // The one way a reference gets out: the object's own count and the total rise together, and the
  // caller owes one Release for each VX_OK. A refusal owes nothing.
  template <class Interface, class T>
  int handOut(T& object, Interface*& out, bool refuse) {
    if (refuse) return VX_E_FAIL;
    ++object.references;
    ++handedOut;
    out = &object;
    return VX_OK;
  }

  struct User : Object<IVxDBUser> {
    // Asking with option true fails as well, so the account name reaches a location only if the
    // code under test passes false.
    int GetAccountName(CVxStringW& name, bool option) override {
      if (option || db->accountStatus != VX_OK) return VX_E_FAIL;
      name = u"u1";
      return VX_OK;
    }
  } user;
  struct Session : Object<IVxDBSession> {
    int GetUser(IVxDBUser*& out) override { return db->handOut(db->user, out, db->noUser); }
    // On failure the name is left untouched. The case "session name fails" depends on this,
    // because the caller's text then still holds the account name.
    int GetName(CVxStringW& name) override {
      if (db->sessionNameStatus != VX_OK) return db->sessionNameStatus;
      name = u"s1";
      return VX_OK;
    }
  } session;
  struct Field : Object<IVxDBField> {
    // The comma expression assigns the name first and then yields VX_OK as the return value.
    int GetUniqueName(CVxStringW& name) override { return name = u"Image", VX_OK; }
  } field;
  struct Table : Object<IVxDBTable> {
    int GetSession(IVxDBSession*& out) override { return db->handOut(db->session, out, db->noSession); }
    int GetUniqueName(CVxStringW& name) override {
      if (db->tableNameStatus != VX_OK) return db->tableNameStatus;
      name = u"t1";
      return VX_OK;
    }
    // Index 3 is the only field there is; any other index is refused just as if noField were set.
    int GetField(unsigned int index, IVxDBField*& out) override {
      return db->handOut(db->field, out, db->noField || index != 3);
    }
  } table;
  // The tests pass the record in by address and never through handOut, so its count stays 0 and a
  // Release on it by the code under test shows up as an over-release.
  struct Record : Object<IVxDBRecord> {
    int GetTable(IVxDBTable*& out) override { return db->handOut(db->table, out, db->noTable); }
    int GetTimeStamp(CVxDateTime& out) override {
      if (db->timeStampStatus != VX_OK) return db->timeStampStatus;
      out = db->timeStamp;
      return VX_OK;
    }
    int GetRecordId(CVxVariant& id) override {
      if (db->idStatus != VX_OK) return db->idStatus;
      id = db->idValue;
      return VX_OK;
    }
  } record;
  struct Recordset : Object<IVxDBRecordset> {
    unsigned int lastRow = 0;
    int GetTable(IVxDBTable*& out) override { return db->handOut(db->table, out, db->noTable); }
    // Either pointer may be null when the caller doesn't want that value. The id comes first, so a
    // failing id returns before the time stamp is looked at. The row is noted even if the call
    // then fails.
    int GetRowIdAndTimeStamp(unsigned int row, CVxVariant* id, CVxDateTime* stamp) override {
      lastRow = row;
      if (id) {
        if (db->idStatus != VX_OK) return db->idStatus;
        *id = db->idValue;
      }
      if (stamp) {
        if (db->timeStampStatus != VX_OK) return db->timeStampStatus;
        *stamp = db->timeStamp;
      }
      return VX_OK;
    }
  } recordset;

  // The back pointers hold this object's address, so a FakeDB has to stay where it was built: a
  // copy's objects would go on counting in the original.
  FakeDB() {
    user.db = session.db = field.db = table.db = record.db = recordset.db = this;
    idValue.EnableTypeChange(true);  // cases give ids of other kinds
  }
  // Holds only if each reference was given back exactly once. The record and recordset are left
  // out of the per-object checks because they are never handed out; a stray Release on them
  // appears in overReleased.
  bool balanced() const {
    return handedOut == released && overReleased == 0 && user.references == 0 && session.references == 0 &&
           field.references == 0 && table.references == 0;
  }
};

// Converts to UTF-8, so that locations compare with narrow literals and print readably when a
// check fails.
std::string text(const CVxStringW& s) { return toUtf8(s.GetString()); }

}  // namespace

TEST(ThumbnailDescription, CopiesAndInitFromAnother) {
  Thumb a;
  EXPECT_TRUE(a.wsLocation.IsEmpty());
  EXPECT_EQ(0.0, a.dTimeStamp);
  EXPECT_EQ(0u, a.ullSize);
  EXPECT_EQ(0u, a.uiExtra);
  a.wsLocation = u"file:///x";
  a.dTimeStamp = 2460000.25;
  a.ullSize = 77;
  a.uiExtra = 5;
  Thumb b;
  b.uiExtra = 9;
  // Init takes over location, time stamp and size but leaves uiExtra alone: b keeps its 9 although
  // a holds 5. The copy constructor below does carry uiExtra across.
  EXPECT_EQ(VX_OK, b.Init(a));
  EXPECT_EQ(b.wsLocation, u"file:///x");
  EXPECT_EQ(2460000.25, b.dTimeStamp);
  EXPECT_EQ(77u, b.ullSize);
  EXPECT_EQ(9u, b.uiExtra);
  const Thumb c(a);
  Thumb d(std::move(a));
  EXPECT_EQ(5u, c.uiExtra);
  EXPECT_EQ(5u, d.uiExtra);
  EXPECT_EQ(a.wsLocation, u"file:///x");  // a move copies
}

TEST(ThumbnailDescription, LocationFromARecord) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer. Each one changes a fresh
    // FakeDB before Init runs.
    void (*set)(FakeDB&);
    const char* location;
    int status;
    const char16_t* reported;  // an assertion's condition, or null
  };
  const Case cases[] = {
      {"all there", [](FakeDB&) {}, "db://u1@s1/t1/42/Image", VX_OK, nullptr},
      {"no table", [](FakeDB& db) { db.noTable = true; }, "db://@//42/Image", VX_OK, nullptr},
      {"no session", [](FakeDB& db) { db.noSession = true; }, "db://@/t1/42/Image", VX_OK, nullptr},
      {"no user", [](FakeDB& db) { db.noUser = true; }, "db://@s1/t1/42/Image", VX_OK, nullptr},
      {"account fails", [](FakeDB& db) { db.accountStatus = VX_E_FAIL; }, "db://@s1/t1/42/Image", VX_OK,
       u"pUser->GetAccountName(wsText, false) != VX_OK"},
      // One text serves the three names: the failed call appends the account again.
      {"session name fails", [](FakeDB& db) { db.sessionNameStatus = VX_E_FAIL; }, "db://u1@u1/t1/42/Image", VX_OK,
       u"pSession->GetName(wsText) != VX_OK"},
      {"table name fails", [](FakeDB& db) { db.tableNameStatus = VX_E_FAIL; }, "db://u1@s1/s1/42/Image", VX_OK,
       u"pTable->GetUniqueName(wsText) != VX_OK"},
      {"time stamp fails", [](FakeDB& db) { db.timeStampStatus = VX_E_FAIL; }, "db://u1@s1/t1/42/Image", VX_OK,
       u"pRecord->GetTimeStamp(aTimeStamp) != VX_OK"},
      {"id fails", [](FakeDB& db) { db.idStatus = VX_E_NOTSUPPORTED; }, "db://u1@s1/t1", VX_E_NOTSUPPORTED, nullptr},
      {"32-bit id", [](FakeDB& db) { db.idValue = CVxVariant(7, u"id"); }, "db://u1@s1/t1/7/Image", VX_OK, nullptr},
      {"64-bit id", [](FakeDB& db) { db.idValue = CVxVariant(static_cast<__int64>(-5'000'000'000), u"id"); },
       "db://u1@s1/t1/-5000000000/Image", VX_OK, nullptr},
      {"id without a value", [](FakeDB& db) { db.idValue = CVxVariant(); }, "db://u1@s1/t1", VX_E_NOTFOUND, u"true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new database for each case, so that neither switches nor reference counts carry over.
    FakeDB db;
    c.set(db);
    qdr_test::DiagCapture capture;
    Thumb t;
    // A leftover value, so the check for 0 below proves that Init resets the size, also in the
    // cases where it fails.
    t.ullSize = 99;
    EXPECT_EQ(c.status, t.Init(&db.record, CVxStringW(u"Image")));
    EXPECT_EQ(c.location, text(t.wsLocation));
    EXPECT_EQ(0u, t.ullSize);
    // Checked for failing cases too: an early return must still release what it obtained.
    EXPECT_TRUE(db.balanced()) << db.handedOut << " handed out, " << db.released << " released";
    // Cases without a condition must raise no assertion at all, which covers the refused table,
    // session and user.
    if (c.reported)
      EXPECT_TRUE(capture.containsCondition(c.reported));
    else
      EXPECT_EQ(0u, capture.assertionCount());
    // The time stamp is expected even where the id fails. If reading it fails, the day of a
    // default-constructed CVxDateTime is stored instead.
    const double expectedDay =
        db.timeStampStatus == VX_OK ? db.timeStamp.GetJulianDayNumber() : CVxDateTime().GetJulianDayNumber();
    EXPECT_EQ(expectedDay, t.dTimeStamp);
  }
}

TEST(ThumbnailDescription, FieldByIndexAndRecordsetForms) {
  qdr_test::DiagCapture capture;
  FakeDB db;
  Thumb t;
  ASSERT_EQ(VX_OK, t.Init(&db.record, 3u));  // the fake's field 3 is "Image"
  EXPECT_EQ("db://u1@s1/t1/42/Image", text(t.wsLocation));
  EXPECT_EQ(5, db.handedOut);  // the table twice, the field, the session and the user
  EXPECT_TRUE(db.balanced());
  // An unknown field index isn't an error for Init: the field name stays empty and the location
  // ends with its separator.
  ASSERT_EQ(VX_OK, t.Init(&db.record, 4u));
  EXPECT_EQ("db://u1@s1/t1/42/", text(t.wsLocation));

  // A time stamp given by the caller is stored unchanged, and lastRow shows that the row number
  // got through.
  ASSERT_EQ(VX_OK, t.Init(&db.recordset, 6, CVxStringW(u"Image"), 2451545.0));
  EXPECT_EQ("db://u1@s1/t1/42/Image", text(t.wsLocation));
  EXPECT_EQ(2451545.0, t.dTimeStamp);
  EXPECT_EQ(6u, db.recordset.lastRow);
  ASSERT_EQ(VX_OK, t.Init(&db.recordset, 7, 3u, 2451546.0));
  EXPECT_EQ("db://u1@s1/t1/42/Image", text(t.wsLocation));
  ASSERT_EQ(VX_OK, t.Init(&db.recordset, 8, 3u));
  EXPECT_EQ(db.timeStamp.GetJulianDayNumber(), t.dTimeStamp);
  // A field given by name is used as it is, without asking the table: the fake knows only "Image",
  // yet "Other" appears in the location.
  ASSERT_EQ(VX_OK, t.Init(&db.recordset, 8, CVxStringW(u"Other")));
  EXPECT_EQ("db://u1@s1/t1/42/Other", text(t.wsLocation));

  // Without a time stamp the row's own one comes first; when it fails,
  // nothing changes.
  db.timeStampStatus = VX_E_NOTFOUND;
  // State left by the row 8 call, which both failing calls below must preserve.
  const Thumb before = t;
  EXPECT_EQ(VX_E_NOTFOUND, t.Init(&db.recordset, 9, CVxStringW(u"Image")));
  EXPECT_EQ(VX_E_NOTFOUND, t.Init(&db.recordset, 9, 3u));
  EXPECT_EQ(before.wsLocation, t.wsLocation);
  EXPECT_EQ(before.dTimeStamp, t.dTimeStamp);
  EXPECT_TRUE(db.balanced());

  // The row's time stamp still fails here, but the call passes its own, so Init succeeds. Looking
  // up field 3 needs the table as well, so the field name is lost along with user, session and
  // table name.
  db.noTable = true;
  ASSERT_EQ(VX_OK, t.Init(&db.recordset, 1, 3u, 1.0));
  EXPECT_EQ("db://@//42/", text(t.wsLocation));
  EXPECT_TRUE(db.balanced());
  EXPECT_TRUE(capture.containsMessage(u"Failed to retrieve the table."));

  // Drops the reports gathered so far, so the count of 2 below stands for the two null pointers
  // alone.
  capture.clear();
  // The cast picks the overload; a bare nullptr would fit several of them.
  EXPECT_EQ(VX_E_BADARG, t.Init(static_cast<IVxDBRecord*>(nullptr), CVxStringW(u"x")));
  EXPECT_EQ(VX_E_BADARG, t.Init(static_cast<IVxDBRecordset*>(nullptr), 0, 0u));
  EXPECT_EQ(2u, capture.assertionCount());
}

TEST(ThumbnailDescription, PiecesOfALocation) {
  const CVxStringW db(u"db://u1@s1/t1/42/f1");
  EXPECT_TRUE(Thumb::IsDBLoc(db));
  EXPECT_FALSE(Thumb::IsFileLoc(db));
  EXPECT_EQ("u1", text(Thumb::ExtractDBUser(db)));
  EXPECT_EQ("s1", text(Thumb::ExtractDBSession(db)));
  EXPECT_EQ("t1", text(Thumb::ExtractDBTable(db)));
  EXPECT_EQ("42", text(Thumb::ExtractDBRecID(db)));
  EXPECT_EQ("f1", text(Thumb::ExtractDBField(db)));
  // A piece with no separator after it runs to the end of the text.
  EXPECT_EQ("u1", text(Thumb::ExtractDBUser(u"db://u1")));
  // Empty pieces keep their positions, so the id is still found behind three empty names in the
  // next check.
  EXPECT_EQ("", text(Thumb::ExtractDBField(u"db://@//42/")));
  EXPECT_EQ("42", text(Thumb::ExtractDBRecID(u"db://@//42/Image")));

  EXPECT_TRUE(Thumb::IsFileLoc(u"file:///a/b"));
  // The prefix is compared with case, and it has to be complete: "file:/" below is one slash
  // short.
  EXPECT_FALSE(Thumb::IsFileLoc(u"FILE://x"));
  EXPECT_FALSE(Thumb::IsDBLoc(u"DB://x"));
  EXPECT_FALSE(Thumb::IsFileLoc(u"file:/"));
  EXPECT_EQ("/a/b", text(Thumb::ExtractFilePath(u"file:///a/b")));

  // A location of the other form is reported and cut all the same.
  qdr_test::DiagCapture capture;
  EXPECT_EQ("/x", text(Thumb::ExtractFilePath(u"db://aa/x")));
  EXPECT_TRUE(capture.containsCondition(u"!IsFileLoc(wsLocation)"));
  // A text shorter than the prefix gives an empty piece.
  EXPECT_EQ("", text(Thumb::ExtractDBUser(u"db:")));
  EXPECT_EQ("", text(Thumb::ExtractDBField(u"")));
  EXPECT_TRUE(capture.containsCondition(u"!IsDBLoc(wsLocation)"));
}

TEST(ThumbnailDescription, LocationOfAFile) {
  qdr_test::TempDir dir;
  const std::string path = dir.file("image.nd2");
  qdr_test::writeText(path, "12345");
  const std::u16string path16 = dir.fileW(u"image.nd2");
  Thumb t;
  ASSERT_EQ(VX_OK, t.Init(path16.c_str(), 2451545.5, 5u));
  EXPECT_EQ("file://" + path, text(t.wsLocation));
  EXPECT_EQ(path, text(Thumb::ExtractFilePath(t.wsLocation)));

  // "\" and "." are taken out of the absolute form.
  const std::u16string odd = dir.pathW() + u"/./sub\\..\\image.nd2";
  // The test creates no directory "sub", so "sub\.." has to cancel out in the text itself, without
  // help from the file system.
  ASSERT_EQ(VX_OK, t.Init(odd.c_str(), 0.0, 0u));
  EXPECT_EQ("file://" + path, text(t.wsLocation));

  // An old value, to show that a missing file clears the location. This differs from the recordset
  // forms, which keep the earlier contents when the row's time stamp fails.
  t.wsLocation = u"old";
  const std::u16string missing = dir.fileW(u"missing.nd2");
  EXPECT_EQ(VX_E_NOTFOUND, t.Init(missing.c_str()));
  EXPECT_TRUE(t.wsLocation.IsEmpty());
  EXPECT_EQ(0u, t.ullSize);

  qdr_test::DiagCapture capture;
  EXPECT_EQ(VX_E_BADARG, t.Init(static_cast<const vxwchar*>(nullptr)));
}

// The time stamp is the later of the file's birth time (its change time where
// the file system keeps none) and its last write time, as coreutils' stat
// (statx) reads them: once with a write time set ahead, once set back to a
// past date, where the birth time is the later one and the write time alone
// would be wrong.
TEST(ThumbnailDescription, OutsideCheckFileSizeAndTimeMatchStat) {
  const char* touch = "/usr/bin/touch";
  const char* stat = "/usr/bin/stat";
  QDR_REQUIRE_TOOL(touch);
  QDR_REQUIRE_TOOL(stat);
  qdr_test::TempDir dir;
  const std::string path = dir.file("plate.nd2");
  const std::u16string path16 = dir.fileW(u"plate.nd2");
  qdr_test::writeText(path, std::string(1234, 'x'));
  struct Case {
    const char* writeTime;
    bool writeIsLater;
  };
  // The first write time must lie ahead of the clock when the test runs, and the second behind it;
  // the check on writeIsLater below fails otherwise.
  for (const Case& c : {Case{"2031-05-06 07:08:09", true}, Case{"2001-02-03 04:05:06", false}}) {
    SCOPED_TRACE(c.writeTime);
    // With -m only the write time is set. The single quotes keep the space in the time together,
    // and the path must not contain such a quote itself.
    const std::string setTime = std::string(touch) + " -m -d '" + c.writeTime + "' '" + path + "'";
    const qdr_test::CommandResult touched = qdr_test::runCommand(setTime);
    ASSERT_EQ(0, touched.status) << touched.output;
    // Prints size, birth, change and write time in the order sscanf reads them. The times are
    // seconds since the Unix epoch, so the local time zone touch used plays no part.
    const qdr_test::CommandResult stated = qdr_test::runCommand(std::string(stat) + " -c '%s %W %Z %Y' '" + path + "'");
    ASSERT_EQ(0, stated.status);
    const std::string& fields = stated.output;
    unsigned long long size = 0;
    long long birth = 0, change = 0, write = 0;
    ASSERT_EQ(4, std::sscanf(fields.c_str(), "%llu %lld %lld %lld", &size, &birth, &change, &write)) << fields;
    const long long created = birth > 0 ? birth : change;  // 0: no birth time kept
    // Confirms the premise of the case before Init is judged by it.
    EXPECT_EQ(c.writeIsLater, write > created);
    // 2440587.5 is the Julian day of the Unix epoch, and a day has 86400 seconds: 43200 seconds
    // give 2440588.0.
    const auto julianDay = [](long long seconds) { return static_cast<double>(seconds) / 86400.0 + 2440587.5; };

    Thumb t;
    ASSERT_EQ(VX_OK, t.Init(path16.c_str()));
    EXPECT_EQ(1234u, size);
    EXPECT_EQ(size, t.ullSize);
    // The tolerance of 1e-8 day is just under a millisecond, while stat's fields are whole
    // seconds, so a time stamp that kept a larger fraction of a second would fail here.
    EXPECT_NEAR(julianDay(std::max(created, write)), t.dTimeStamp, 1e-8);
    if (!c.writeIsLater) {
      EXPECT_GT(t.dTimeStamp - julianDay(write), 1.0);  // not the write time alone
    }
    EXPECT_EQ("file://" + path, text(t.wsLocation));
  }
}
