// CVxVariantData.cpp - the ten value kinds: text forms, text readers,
// equality, copies and defaults.
#include "variant/VariantData.h"

#include "qdr_system/memory/Base64Coder.h"

#include "w32_system/internal/VxText.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>

using qdr_internal::VariantAccess;

// --- shared helpers ---------------------------------------------------------------

namespace qdr_internal {

bool doublesEqual(double a, double b) {
  // Exact equality first, so that equal infinities compare equal (their
  // difference is a NaN); a NaN still equals nothing.
  if (a == b) return true;
  // The tolerance is three epsilons of the larger magnitude: 1.0 equals 1.0 + 2 * DBL_EPSILON but
  // not 1.0 + 4 * DBL_EPSILON. DBL_MIN is the floor, so that the bound doesn't shrink to zero for
  // values near zero. Infinity against a finite number puts infinity on both sides, and the strict
  // less-than then says no.
  return std::fabs(a - b) < 3.0 * std::max(DBL_MIN, std::max(std::fabs(a), std::fabs(b)) * DBL_EPSILON);
}

namespace {

const char16_t* skipBlanks(const char16_t* text) {
  while (qdr_internal::w32::isCSpace(*text)) ++text;
  return text;
}

// Gives 0 to 15, or -1 for any other unit. The terminating NUL is one of those, so a digit loop
// stops there without a length.
int hexDigit(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  return -1;
}

}  // namespace

// Returns false and leaves `out` alone when the text is null or has no digit after the blanks and
// the sign. Text behind the digits is ignored, so "12abc" reads as 12. A number outside the range
// of T is clamped to the nearest limit and still counts as read.
template <class T>
bool readInteger(const char16_t* text, T& out) {
  if (!text) return false;
  const char16_t* p = skipBlanks(text);
  bool negative = false;
  // One sign is taken at most; "+-5" then fails the digit test below.
  if (*p == u'+' || *p == u'-') negative = (*p++ == u'-');
  if (*p < u'0' || *p > u'9') return false;
  // Digits are gathered unsigned in 64 bits for every T and the sign is applied at the end,
  // because the lowest signed value has no positive counterpart in its own type.
  std::uint64_t magnitude = 0;
  bool overflow = false;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    const unsigned digit = static_cast<unsigned>(*p - u'0');
    // Tested before the multiplication, which would wrap. With 1844674407370955161 gathered, a 5
    // still fits and gives the 64-bit maximum, while a 6 sets the flag. After that the magnitude
    // is frozen and the loop just runs over the remaining digits.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
    if (!overflow) magnitude = magnitude * 10 + digit;
  }
  using Limits = std::numeric_limits<T>;
  if constexpr (std::is_signed_v<T>) {
    // The negative side reaches one further than the positive. For 32 bits "-2147483648" has
    // magnitude maxMagnitude + 1 and is exact, "-2147483649" is clamped to the minimum, and
    // "2147483648" to the maximum.
    const std::uint64_t maxMagnitude = static_cast<std::uint64_t>(Limits::max());
    if (negative) {
      // Two's complement of the magnitude, taken modulo the type's width.
      out = (overflow || magnitude > maxMagnitude + 1)
                ? Limits::min()
                : static_cast<T>(static_cast<std::make_unsigned_t<T>>(std::uint64_t{0} - magnitude));
    } else {
      out = (overflow || magnitude > maxMagnitude) ? Limits::max() : static_cast<T>(magnitude);
    }
  } else {
    if (negative)
      out = 0;  // below the range of an unsigned kind
    else
      out = (overflow || magnitude > static_cast<std::uint64_t>(Limits::max())) ? Limits::max()
                                                                                : static_cast<T>(magnitude);
  }
  return true;
}

// The template body is visible in this source file alone, so other callers can link only against
// the types instantiated here.
template bool readInteger<std::int32_t>(const char16_t*, std::int32_t&);
template bool readInteger<std::uint32_t>(const char16_t*, std::uint32_t&);
template bool readInteger<std::int64_t>(const char16_t*, std::int64_t&);
template bool readInteger<std::uint64_t>(const char16_t*, std::uint64_t&);

// Reads hexadecimal with or without a 0x prefix and follows the same contract as readInteger:
// false with `out` untouched when there is no digit, all bits set when the number is too large.
bool readPointer(const char16_t* text, std::uint64_t& out) {
  if (!text) return false;
  const char16_t* p = skipBlanks(text);
  // The prefix is skipped only if a hex digit follows it. A bare "0x" is therefore read as the
  // digit 0, ended by the x.
  if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && hexDigit(p[2]) >= 0) p += 2;
  if (hexDigit(*p) < 0) return false;
  std::uint64_t value = 0;
  bool overflow = false;
  for (int digit; (digit = hexDigit(*p)) >= 0; ++p) {
    // The shift below would push out the top four bits, so any bit set there means the number no
    // longer fits. Leading zeros don't count: only a digit after sixteen significant ones sets the
    // flag.
    if (value >> 60) overflow = true;
    value = (value << 4) | static_cast<unsigned>(digit);
  }
  out = overflow ? std::numeric_limits<std::uint64_t>::max() : value;
  return true;
}

double readDouble(const char16_t* text) { return qdr_internal::w32::ReadDoubleC(text); }

bool readBool(const char16_t* text) { return CVxStringW(text).CompareNoCase(u"true") == 0; }

}  // namespace qdr_internal

// --- the base ----------------------------------------------------------------------

int CVxVariantData::SetRunType(const CVxVariantRunType& runType) {
  // The base never takes another run type and returns VX_E_NOTFOUND even if the requested one is
  // already its own; only a different one is reported.
  if (runType != GetRunType())
    VX_REPORT(u"arg != GetRunType()", u"Error: CVxVariantData::SetRunType(), can't set runtype!");
  return VX_E_NOTFOUND;
}

// --- scalar kinds --------------------------------------------------------------------

namespace qdr_internal {

namespace {
// The value travels through a C-varargs call, so its type must match the format exactly. That is
// why the 64-bit writers cast to long long first.
template <class T>
bool formatInto(CVxStringW& text, const char16_t* format, T value) {
  text.Format(format, value);
  return true;
}
}  // namespace

bool BoolTraits::write(const Stored& value, CVxStringW& text) {
  // Only a stored 1 is written as true; any other stored value gives "false".
  text = value == 1 ? u"true" : u"false";
  return true;
}
bool BoolTraits::read(const char16_t* text, Stored& value) {
  value = readBool(text) ? 1 : 0;
  return true;
}
bool Int32Traits::write(const Stored& value, CVxStringW& text) { return formatInto(text, u"%d", value); }
bool Int32Traits::read(const char16_t* text, Stored& value) {
  // The result is dropped: text without a number keeps the stored value, and the reader returns
  // true either way. The other integer readers and the pointer reader do the same.
  readInteger(text, value);
  return true;
}
bool UInt32Traits::write(const Stored& value, CVxStringW& text) { return formatInto(text, u"%u", value); }
bool UInt32Traits::read(const char16_t* text, Stored& value) {
  readInteger(text, value);
  return true;
}
bool Int64Traits::write(const Stored& value, CVxStringW& text) {
  return formatInto(text, u"%lld", static_cast<long long>(value));
}
bool Int64Traits::read(const char16_t* text, Stored& value) {
  readInteger(text, value);
  return true;
}
bool UInt64Traits::write(const Stored& value, CVxStringW& text) {
  return formatInto(text, u"%llu", static_cast<unsigned long long>(value));
}
bool UInt64Traits::read(const char16_t* text, Stored& value) {
  readInteger(text, value);
  return true;
}
// Fixed notation with 15 decimals: 0.1 becomes 0.100000000000000, and 1e-20 is written as zero.
bool DoubleTraits::write(const Stored& value, CVxStringW& text) { return formatInto(text, u"%.15f", value); }
bool DoubleTraits::read(const char16_t* text, Stored& value) {
  value = readDouble(text);
  return true;
}
bool VoidPtrTraits::write(const Stored& value, CVxStringW& text) {
  return formatInto(text, u"%p", reinterpret_cast<void*>(value));
}
bool VoidPtrTraits::read(const char16_t* text, Stored& value) {
  readPointer(text, value);
  return true;
}

const char16_t* const BoolTraits::copyMessage = u"Error: CVxVariantDataBool::GetValueCopy, incompatible types!";
const char16_t* const Int32Traits::copyMessage = u"Error: CVxVariantDataVx_int32::GetValueCopy(), incompatible types!";
const char16_t* const UInt32Traits::copyMessage = u"Error: CVxVariantDataVx_uint32::GetValueCopy, incompatible types!";
const char16_t* const Int64Traits::copyMessage = u"Error: CVxVariantDataVx_int64::GetValueCopy, incompatible types!";
const char16_t* const UInt64Traits::copyMessage = u"Error: CVxVariantDataVx_uint64::GetValueCopy, incompatible types!";
const char16_t* const DoubleTraits::copyMessage = u"Error: CVxVariantDataDouble::GetValueCopy, incompatible types!";
const char16_t* const VoidPtrTraits::copyMessage = u"Error: CVxVariantVoidPtr::GetValueCopy, incompatible types!";

}  // namespace qdr_internal

// Copies the value into an object that already exists. A target of another run type is reported
// and left unchanged; nothing is converted.
template <class Traits>
void CVxVariantDataValue<Traits>::GetValueCopy(CVxVariantData& target) const {
  if (target.GetRunType() != GetRunType()) {
    VX_REPORT(u"(data.GetRunType() != GetRunType())", Traits::copyMessage);
    return;
  }
  // The cast checks nothing itself; the run-type comparison above is what makes it valid.
  static_cast<CVxVariantDataValue&>(target).m_value = m_value;
}

template class CVxVariantDataValue<qdr_internal::BoolTraits>;
template class CVxVariantDataValue<qdr_internal::Int32Traits>;
template class CVxVariantDataValue<qdr_internal::UInt32Traits>;
template class CVxVariantDataValue<qdr_internal::Int64Traits>;
template class CVxVariantDataValue<qdr_internal::UInt64Traits>;
template class CVxVariantDataValue<qdr_internal::DoubleTraits>;
template class CVxVariantDataValue<qdr_internal::VoidPtrTraits>;

// --- byte array and text ----------------------------------------------------------------

bool qdr_internal::bytesEqual(const CVxByteArray& a, const CVxByteArray& b) {
  if (a == b) return true;
  // A difference is reported as well as returned, so comparing arrays that are expected to differ
  // leaves a report each time.
  VX_REPORT(u"otherData.m_value != m_value", nullptr);
  return false;
}

bool qdr_internal::ByteArrayTraits::write(const Stored& value, CVxStringW& text) {
  const std::size_t size = value.GetSize();
  if (size == 0) return false;  // the text is left as it was
  Base64Coder coder;
  coder.Encode(static_cast<const unsigned char*>(value.GetData()), size);
  unsigned int length = 0;
  const unsigned char* encoded = coder.EncodedBuffer(&length);
  std::u16string wide(length, u'\0');
  // Base64 output is ASCII, so each byte becomes one UTF-16 unit. The bytes 4D 61 6E end up as
  // "TWFu".
  for (unsigned int i = 0; i < length; ++i) wide[i] = encoded[i];
  text = wide;
  return true;
}

bool qdr_internal::ByteArrayTraits::read(const char16_t* text, Stored& value) {
  Base64Coder coder;
  coder.DecodeW(text);
  std::size_t size = 0;
  const unsigned char* decoded = coder.DecodedBuffer(&size);
  value.SetData(decoded, size, CVxByteArray::vxBA_OpWrite, CVxByteArray::vxBA_AllocExact);
  return true;
}

bool qdr_internal::StringTraits::write(const Stored& value, CVxStringW& text) {
  text = value;
  return true;
}

bool qdr_internal::StringTraits::read(const char16_t* text, Stored& value) {
  value = text;
  return true;
}

const char16_t* const qdr_internal::StringTraits::copyMessage =
    u"Error: CVxVariantCVxStringW::GetValueCopy, incompatible types!";
const char16_t* const qdr_internal::ByteArrayTraits::copyMessage =
    u"Error: CVxVariantCVxByteAray::GetValueCopy, incompatible types!";

template class CVxVariantDataValue<qdr_internal::StringTraits>;
template class CVxVariantDataValue<qdr_internal::ByteArrayTraits>;

// --- list ----------------------------------------------------------------------------

CVxVariantDataCVxListVariant::CVxVariantDataCVxListVariant() : m_runType(GetOrigRunType()) {}

// A new list starts as a plain one, whatever struct its value came from; Duplicate sets the run
// type afterwards.
CVxVariantDataCVxListVariant::CVxVariantDataCVxListVariant(const CVxListVariant& value)
    : m_value(value), m_runType(GetOrigRunType()) {}

// Joins the text of the items with single spaces, with no brackets or names, so the structure
// can't be read back from it.
bool CVxVariantDataCVxListVariant::Write(CVxStringW& text) const {
  CVxStringW result;
  CVxStringW itemText;
  qdr_internal::ListLockScope lock;
  const auto& items = VariantAccess::items(m_value);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const CVxVariant* varCurrent = items[i];
    if (!varCurrent) {
      VX_REPORT(u"varCurrent == NULL", nullptr);
      // The text gathered so far is kept, and the method still returns true.
      break;
    }
    // The blank is added before it is known whether the item writes anything: 1, an empty byte
    // array and 2 give "1", two blanks and "2".
    if (i > 0) result += u' ';
    itemText.Empty();
    if (varCurrent->Write(itemText)) result += itemText;
  }
  text = result;
  return true;
}

bool CVxVariantDataCVxListVariant::Equals(const CVxVariantData& other) const {
  // Two lists with equal members but different struct run types are not equal.
  if (other.GetRunType() != m_runType) return false;
  return m_value == static_cast<const CVxVariantDataCVxListVariant&>(other).m_value;
}

void CVxVariantDataCVxListVariant::GetValueCopy(CVxVariantData& target) const {
  if (GetRunType() != target.GetRunType()) {
    VX_REPORT(u"(GetRunType() != data.GetRunType())",
              u"Error: CVxVariantDataCVxListVariant::GetValueCopy, can't get to this type of data!");
    return;
  }
  static_cast<CVxVariantDataCVxListVariant&>(target).m_value.SetValue(m_value);
}

CVxVariantData* CVxVariantDataCVxListVariant::Clone() const {
  // The default of a plain list is an empty list; the present members are not carried over.
  if (IsPlain()) return new CVxVariantDataCVxListVariant();
  // A struct's default is its registered sample, never this object's members.
  const CVxVariantData* sampleData = VariantAccess::data(CVxVariant::GetRunTypeSample(m_runType));
  // An unregistered run type yields a sample without a value, so callers must expect null here.
  if (!sampleData || !sampleData->IsArray()) return nullptr;
  // Duplicate, not Clone: the sample has this same run type, and its Clone would look up the
  // sample again without end.
  return sampleData->Duplicate();
}

CVxVariantData* CVxVariantDataCVxListVariant::Duplicate() const {
  auto* copy = new CVxVariantDataCVxListVariant(m_value);
  // The constructor has set the plain list type, so a struct would lose its run type without this
  // line.
  copy->m_runType = m_runType;
  return copy;
}

// --- the access of the library's other areas --------------------------------------

const CVxListVariant* qdr_internal::VariantAccess::list(const CVxVariant& node) {
  const CVxVariantDataCVxListVariant* value = listData(node);
  return value ? &value->GetValue() : nullptr;
}

// Returns false and leaves `out` as it was for a node without a value.
bool qdr_internal::VariantAccess::kind(const CVxVariant& node, ValueKind& out) {
  const CVxVariantData* value = data(node);
  if (!value) return false;
  out = value->Kind();
  return true;
}

void qdr_internal::VariantAccess::readValue(CVxVariant& node, const char16_t* text) {
  // The existing value decides how the text is read, so a node without one stays empty.
  if (CVxVariantData* value = data(node)) value->Read(text);
}

void qdr_internal::VariantAccess::readValue(CVxVariant& node, const CVxStringW& text) {
  if (CVxVariantData* value = data(node)) value->Read(text);
}

void qdr_internal::VariantAccess::setDouble(CVxVariant& node, double number) {
  // The cast is unchecked: the node must already hold a double.
  static_cast<CVxVariantDataDouble*>(data(node))->SetValue(number);
}
