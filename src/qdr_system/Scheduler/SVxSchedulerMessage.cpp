// SVxSchedulerMessage.cpp - frame header, message body forms and records.
#include "qdr_system/Scheduler/SVxSchedulerMessage.h"

#include "Scheduler/SchedulerFields.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <limits>

namespace qdr_internal::sched {

// Turns scheduler messages into byte frames and back: a header with magic, type and body length,
// then the body. A sender fills the body with SetText or SetRecord and calls ToByteArray. A
// receiver reads the header with its SetFromBytes, hands it with the bytes that follow to the
// message's SetFromBytes, and then calls GetText or GetRecord. Header and records are raw copies
// of memory, so both ends must agree on layout and byte order.
void CopyField(char16_t* field, std::size_t capacity, const char16_t* text) {
  std::size_t n = 0;
  if (text)
    while (n + 1 < capacity && text[n] != 0) ++n;
  if (n) std::memcpy(field, text, n * sizeof(char16_t));
  std::fill(field + n, field + capacity, u'\0');
}

QString FieldText(const char16_t* field, std::size_t capacity) {
  std::size_t n = 0;
  while (n < capacity && field[n] != 0) ++n;
  return QString::fromUtf16(field, static_cast<qsizetype>(n));
}

}  // namespace qdr_internal::sched

SVxSchedulerMessageHeader::SVxSchedulerMessageHeader() : iType(0), iLength(0) {
  std::memcpy(magic, kMagic, sizeof magic);
}

bool SVxSchedulerMessageHeader::IsValid() const { return std::memcmp(magic, kMagic, sizeof magic) == 0; }

// Bytes beyond kSize are ignored, and too short an input leaves the header as it was. The magic is
// checked after the copy, so when it is wrong the fields already hold the received values.
bool SVxSchedulerMessageHeader::SetFromBytes(const QByteArray& bytes) {
  if (bytes.size() < kSize) return false;
  std::memcpy(this, bytes.constData(), kSize);
  return IsValid();
}

void SVxSchedulerMessage::SetText(const char16_t* text) {
  std::size_t n = 0;
  if (text)
    while (text[n] != 0) ++n;
  // The closing zero unit is part of the body: a text of 2 units takes 6 bytes, a null or empty
  // one takes 2.
  m_body.resize(static_cast<qsizetype>((n + 1) * sizeof(char16_t)));
  if (n) std::memcpy(m_body.data(), text, n * sizeof(char16_t));
  std::memset(m_body.data() + n * sizeof(char16_t), 0, sizeof(char16_t));
}

void SVxSchedulerMessage::GetText(QString* text) const {
  if (!text) return;
  // The body may sit at any address: the units are copied, not read in place.
  const qsizetype units = m_body.size() / 2;
  QString result(units, Qt::Uninitialized);
  std::memcpy(result.data(), m_body.constData(), static_cast<std::size_t>(units) * 2);
  const qsizetype zero = result.indexOf(QChar(u'\0'));
  if (zero >= 0) result.truncate(zero);
  *text = std::move(result);
}

void SVxSchedulerMessage::SetRecord(const SVxSchedulerJobResultRecord& record) {
  m_body = QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

void SVxSchedulerMessage::SetRecord(const SVxSchedulerUserRecord& record) {
  m_body = QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

bool SVxSchedulerMessage::GetRecord(SVxSchedulerJobResultRecord* record) const {
  // Both record types are checked against kRecordSize, so a match does not tell which of the two
  // the body holds.
  if (!record || m_body.size() != kRecordSize) return false;
  std::memcpy(record, m_body.constData(), kRecordSize);
  return true;
}

bool SVxSchedulerMessage::GetRecord(SVxSchedulerUserRecord* record) const {
  if (!record || m_body.size() != kRecordSize) return false;
  std::memcpy(record, m_body.constData(), kRecordSize);
  return true;
}

bool SVxSchedulerMessage::SetFromBytes(const QByteArray& body, const SVxSchedulerMessageHeader& header) {
  // A body longer than iLength is accepted and cut to it. A negative or too large iLength fails
  // and leaves the message unchanged.
  if (header.iLength < 0 || body.size() < header.iLength) return false;
  m_body = body.left(header.iLength);
  m_iType = header.iType;
  return true;
}

bool SVxSchedulerMessage::ToByteArray(QByteArray& frame) const {
  frame.clear();
  // iLength has 32 bits; a larger body fails and leaves the frame empty.
  if (m_body.size() > std::numeric_limits<int32_t>::max()) return false;
  SVxSchedulerMessageHeader header;
  header.iType = m_iType;
  header.iLength = static_cast<int32_t>(m_body.size());
  frame.reserve(SVxSchedulerMessageHeader::kSize + m_body.size());
  frame.append(reinterpret_cast<const char*>(&header), SVxSchedulerMessageHeader::kSize);
  frame.append(m_body);
  return true;
}
