// SVxSchedulerMessage.h - the frames that the scheduler client and the
// scheduler service exchange over their local socket.
//
// A frame is a 16-byte header (the eight bytes "schedule", the message type
// and the body length, both signed 32-bit little-endian) and the body: a
// UTF-16LE text with one zero unit, one of the two 772-byte records below, or
// nothing. A reply carries no tag: it is the next frame of another type than
// a macro after the request.
//
// What a caller must know:
// - The records are copied byte for byte; their texts are zero-terminated
//   inside their fields and read only up to the field's end.
// - SVxSchedulerMessage owns its body; copies are deep.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <QByteArray>

#include <bit>
#include <cstddef>
#include <cstdint>

class QString;

static_assert(std::endian::native == std::endian::little, "the frames are copied as little-endian memory");

// Message types of the frame header.
enum ESchedulerMsgType : int32_t {
  eSchedulerMsg_Message = 0,                  // text "%d:%d:%s:%s", no reply
  eSchedulerMsg_JobResult = 1,                // SVxSchedulerJobResultRecord, no reply
  eSchedulerMsg_CurrentUser = 2,              // empty; reply type 2 with SVxSchedulerUserRecord
  eSchedulerMsg_Macro = 3,                    // service to client: text for the macro callback
  eSchedulerMsg_FatalError = 4,               // text, no reply
  eSchedulerMsg_ConcatIDUpdated = 5,          // text; reply type 5 (body not read)
  eSchedulerMsg_CurrentWellplateBarcode = 6,  // text; reply type 6 (body not read)
  eSchedulerMsg_CustomMessage = 7,            // text "%d;%s", no reply
};

// A job result code. Its values belong to the service: any 32-bit value is
// carried unchanged.
enum ESchedulerMsgJobResult : int32_t {};

// The 16 bytes that open every frame.
struct QDR_API SVxSchedulerMessageHeader {
  static constexpr char kMagic[8] = {'s', 'c', 'h', 'e', 'd', 'u', 'l', 'e'};
  static constexpr int kSize = 16;

  char magic[8];
  int32_t iType;
  int32_t iLength;  // body bytes

  // The magic, type 0, length 0.
  SVxSchedulerMessageHeader();
  // True when the first eight bytes are the magic.
  bool IsValid() const;
  // False and unchanged when `bytes` holds fewer than 16 bytes; else takes the
  // first 16 bytes and returns IsValid().
  bool SetFromBytes(const QByteArray& bytes);
};
static_assert(sizeof(SVxSchedulerMessageHeader) == 16);
static_assert(offsetof(SVxSchedulerMessageHeader, iType) == 8);
static_assert(offsetof(SVxSchedulerMessageHeader, iLength) == 12);

// Body of type 1.
struct SVxSchedulerJobResultRecord {
  ESchedulerMsgJobResult eJobResult;
  char16_t wsText[128];   // at most 127 units and a zero unit
  char16_t wsText2[256];  // at most 255 units and a zero unit
};
static_assert(sizeof(SVxSchedulerJobResultRecord) == 772);
static_assert(offsetof(SVxSchedulerJobResultRecord, eJobResult) == 0);
static_assert(offsetof(SVxSchedulerJobResultRecord, wsText) == 4);
static_assert(offsetof(SVxSchedulerJobResultRecord, wsText2) == 260);

// Body of the reply to type 2.
struct SVxSchedulerUserRecord {
  char16_t wsUserName[128];
  char16_t wsText2[256];
  uint32_t uiReserved;  // not read by this side
};
static_assert(sizeof(SVxSchedulerUserRecord) == 772);
static_assert(offsetof(SVxSchedulerUserRecord, wsUserName) == 0);
static_assert(offsetof(SVxSchedulerUserRecord, wsText2) == 256);
static_assert(offsetof(SVxSchedulerUserRecord, uiReserved) == 768);

// One message in memory: its type and its body.
struct QDR_API SVxSchedulerMessage {
  static constexpr int kRecordSize = 772;

  SVxSchedulerMessage() = default;

  void SetType(int type) { m_iType = type; }
  int GetType() const { return m_iType; }
  const QByteArray& GetBody() const { return m_body; }

  // Body := the text's units up to its zero unit, then one zero unit; a null
  // text counts as empty.
  void SetText(const char16_t* text);
  // Assigns the body read as text: the units up to the first zero unit, never
  // past the body's end (an odd last byte is ignored). Null does nothing.
  void GetText(QString* text) const;

  // Body := the record's 772 bytes.
  void SetRecord(const SVxSchedulerJobResultRecord& record);
  void SetRecord(const SVxSchedulerUserRecord& record);
  // Copies the body into the record when it has exactly 772 bytes; returns
  // whether it did (the record is left as it was otherwise).
  bool GetRecord(SVxSchedulerJobResultRecord* record) const;
  bool GetRecord(SVxSchedulerUserRecord* record) const;

  // False, unchanged, when `body` holds fewer bytes than the header states (or
  // the header states a negative length); else takes the first length bytes
  // and the header's type.
  bool SetFromBytes(const QByteArray& body, const SVxSchedulerMessageHeader& header);

  // Clears `frame` and fills it with header and body. False (and `frame`
  // empty) when the body is too long for the header's signed 32-bit length.
  bool ToByteArray(QByteArray& frame) const;

 private:
  QByteArray m_body;
  int m_iType = 0;
};
