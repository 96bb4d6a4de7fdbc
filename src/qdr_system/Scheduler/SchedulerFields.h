// SchedulerFields.h - the fixed text fields of the scheduler records.
#pragma once

#include <QString>

#include <cstddef>

namespace qdr_internal::sched {

// Copies a zero-terminated text into a field of `capacity` units: at most
// capacity - 1 units, then zero units to the field's end. Null counts as empty.
void CopyField(char16_t* field, std::size_t capacity, const char16_t* text);
// The field's units up to its first zero unit, never past `capacity`.
QString FieldText(const char16_t* field, std::size_t capacity);

}  // namespace qdr_internal::sched
