/*
 * Copies diagnostic records into a mutex-guarded list and answers queries about them. The sink
 * callback appends on whichever thread reports, while the queries take the same lock and return
 * copies or plain results, so callers hold no reference into the list. The lock is not recursive,
 * so a method holding it must not call another that takes it.
 */
#include "DiagCapture.h"

#include "w32_system/VxStrings.h"

namespace qdr_test {

// The sink holds a raw pointer to this object, so nested captures must end in reverse order for
// the saved sinks to be restored correctly.
DiagCapture::DiagCapture() { VX_SetDiagSink(&DiagCapture::receive, this, &previous_, &previousContext_); }

DiagCapture::~DiagCapture() { VX_SetDiagSink(previous_, previousContext_); }

void DiagCapture::receive(void* context, const SVxDiagRecord& record) {
  auto* self = static_cast<DiagCapture*>(context);
  DiagEntry entry;
  entry.kind = record.kind;
  // Null texts leave the entry's string empty, since assigning a null pointer to a string is
  // undefined.
  if (record.condition) entry.condition = record.condition;
  if (record.message) entry.message = record.message;
  if (record.sourceFile) entry.sourceFile = record.sourceFile;
  entry.line = record.line;
  std::lock_guard guard(self->lock_);
  self->entries_.push_back(std::move(entry));
}

std::vector<DiagEntry> DiagCapture::records() const {
  std::lock_guard guard(lock_);
  return entries_;
}

std::vector<DiagEntry> DiagCapture::filtered(SVxDiagRecord::Kind kind) const {
  std::lock_guard guard(lock_);
  std::vector<DiagEntry> out;
  for (const DiagEntry& e : entries_)
    if (e.kind == kind) out.push_back(e);
  return out;
}

std::vector<DiagEntry> DiagCapture::assertions() const { return filtered(SVxDiagRecord::Assertion); }

std::vector<DiagEntry> DiagCapture::traces() const { return filtered(SVxDiagRecord::Trace); }

// Locks only inside the filtering call, and counts a copied list.
std::size_t DiagCapture::assertionCount() const { return assertions().size(); }

std::size_t DiagCapture::traceCount() const { return traces().size(); }

std::size_t DiagCapture::size() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

bool DiagCapture::containsMessage(std::u16string_view text) const {
  // An empty text matches as soon as one record exists.
  std::lock_guard guard(lock_);
  for (const DiagEntry& e : entries_)
    if (e.message.find(text) != std::u16string::npos || e.condition.find(text) != std::u16string::npos) return true;
  return false;
}

bool DiagCapture::containsCondition(std::u16string_view text) const {
  std::lock_guard guard(lock_);
  for (const DiagEntry& e : entries_)
    if (e.kind == SVxDiagRecord::Assertion && e.condition.find(text) != std::u16string::npos) return true;
  return false;
}

void DiagCapture::clear() {
  std::lock_guard guard(lock_);
  entries_.clear();
}

std::string toUtf8(std::u16string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  // The first call, with no buffer, obtains the size; the second fills the string.
  const int needed = VX_WChar2Char(text.data(), length, nullptr, 0, true);
  std::string out(static_cast<std::size_t>(needed), '\0');
  if (needed > 0) VX_WChar2Char(text.data(), length, out.data(), needed, true);
  return out;
}

}  // namespace qdr_test
