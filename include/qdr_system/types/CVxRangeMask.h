// CVxRangeMask.h - a set of indices from a universe 0 .. size - 1 (channels,
// components, frames), kept in whichever of two forms is cheaper: an
// arithmetic progression (first, span, step; no memory) or a bit mask of
// 64-bit words.
//
// What a caller must know:
// - Single-index changes keep the progression form while the set stays one
//   that extends, shrinks, halves or doubles its step, and switch to the mask
//   otherwise; the set operations (&=, |=, ^=, ~) switch back to the
//   progression form whenever their result is one. Shifts keep whatever form
//   their single-index changes give.
// - Cost: the set operations, the complement and the shifts go 64 indices at
//   a time in either form (a shift of a progression that stays one costs
//   next to nothing); only a result of a single member of |= or ^= on a
//   progression runs the single-index changes at the other's members, to give
//   the step they leave. GetCount uses the processor's popcount instruction
//   when it has one.
// - The lite form takes sets of up to kMaxStoredSize indices (both forms).
// - Reading an index at or above size answers "no member"; setting one grows
//   the size. The largest index is 0xFFFFFFFE (0xFFFFFFFF is refused).
// - Memory of the words comes from CVxAlloc. Copies are deep. When words
//   cannot be allocated, the int members return VX_E_OUTOFMEMORY (-3) and the
//   others write a trace line; either way the set stays as it was.
// - No locks: one object belongs to one thread at a time. FULL_MASK and the
//   bit tables are constant after load and may be read from any thread.
// - The lite form: the items "Si", "St", "Co", "Sp" (unsigned 32-bit) and, in
//   the mask form only, "Ma" (the words as little-endian bytes) at the current
//   level of the lite buffer.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <cstddef>

class CVxByteArray;
class CVxLiteVariantR;
class CVxLiteVariantW;
class CVxStringW;

class QDR_API CVxRangeMask {
 public:
  // The largest size the lite form takes, in both forms: a stored mask of
  // 2^31 indices is 256 MiB of words, which a stored file must not make the
  // reader allocate. Saving refuses a larger set, so what saves also loads.
  static constexpr unsigned kMaxStoredSize = 0x80000000u;
  // The indices 0 .. 128 in the progression form; made at load, never freed.
  static const CVxRangeMask* FULL_MASK;
  // Entry b: the number of set bits of b.
  static const unsigned char s_pOnes[256];
  // Entry k: bits 0 .. k set.
  static const unsigned char s_pMaskLeft[8];
  // Entry k: bits k .. 7 set.
  static const unsigned char s_pMaskRight[8];

  // --- construction --------------------------------------------------------
  // Empty, size 0.
  CVxRangeMask();
  // The progression from min(a, b) by `step` up to max(a, b) (or the last
  // member before it); size grows to cover it. A step of 0, or a progression
  // reaching index 0xFFFFFFFF, is reported and gives the empty set of `size`.
  CVxRangeMask(unsigned size, unsigned a, unsigned b, unsigned step);
  // Size 64, the mask form with the value's bits.
  explicit CVxRangeMask(unsigned __int64 bits);
  // One index per byte: a member where the byte is not 0 (SetMask below).
  explicit CVxRangeMask(const CVxByteArray& bytes);
  CVxRangeMask(const CVxRangeMask& other);
  CVxRangeMask& operator=(const CVxRangeMask& other);
  ~CVxRangeMask();

  // --- queries ---------------------------------------------------------------
  bool Get(unsigned index) const;
  bool operator[](unsigned index) const { return Get(index); }
  unsigned GetSize() const { return m_uiSize; }
  // The progression's step; in the mask form it has no fixed meaning.
  unsigned GetStep() const { return m_uiStep; }
  // 0 and the lowest member (pointer may be null); VX_E_NOTFOUND when empty.
  int GetFirst(unsigned* first) const;
  // 0 and the highest member; VX_E_NOTFOUND when empty.
  int GetLast(unsigned* last) const;
  // 0 and first, last and step (each pointer may be null); VX_E_NOTFOUND when empty.
  int GetRange(unsigned* first, unsigned* last, unsigned* step) const;
  // The number of members at or below the index; a negative index counts the whole set.
  int GetCount(int index = -1) const;
  int GetCount(int index = -1);
  bool IsReset() const;
  // For 0 < index < size: no member at or below the index; else IsReset().
  bool IsReset(unsigned index) const;
  // Every index below size is a member (an empty universe counts as full).
  bool IsSet() const;
  // For an index of 0 or size: IsSet(); else every index 0 .. index is a
  // member (false at or above size).
  bool IsSet(unsigned index) const;
  // Whether the first `bits` bits of the words are all set, or all clear (null words: none set).
  static bool IsMaskFull(const unsigned __int64* words, unsigned bits);
  static bool IsMaskNull(const unsigned __int64* words, unsigned bits);
  // Equal sizes and equal members.
  bool operator==(const CVxRangeMask& other) const;
  bool operator!=(const CVxRangeMask& other) const { return !(*this == other); }

  // size characters, "1" for a member and "0" otherwise, index 0 first.
  CVxStringW GetComponentsMask() const;
  // Writes size units '1'/'0' (no terminator), or size values 1.0/0.0.
  // VX_E_BADARG for a null buffer.
  int GetMask(vxwchar* text) const;
  int GetMask(double* values) const;
  // Grows the array to at least size bytes and writes one byte 1/0 per index
  // from its start; VX_E_OUTOFMEMORY when it cannot grow.
  int GetMask(CVxByteArray& bytes) const;
  // The mask words (⌈size / 64⌉, bits at and above size clear), valid until
  // the set changes. A set in the progression form is turned into the mask
  // form first; FULL_MASK hands out constant words of its own instead. Null
  // for size 0 or when the words cannot be allocated.
  const unsigned __int64* GetMask() const;

  // --- changes ---------------------------------------------------------------
  // Makes the index a member or not (an index at or above size first grows
  // the size to index + 1); returns the previous membership. Index 0xFFFFFFFF
  // is refused (reported, nothing changes).
  bool Set(unsigned index, bool member);
  bool Reset(unsigned index) { return Set(index, false); }
  bool Toggle(unsigned index);
  // Every index below size; 0.
  int Set();
  // Empty (size kept); 0.
  int Reset();
  // Members at and above n leave the set; new indices are no members. 0 or VX_E_OUTOFMEMORY.
  int SetSize(unsigned size);
  // The progression of the four-value constructor, in place of the members;
  // size grows to cover it. VX_E_BADARG for a step of 0 or a progression
  // reaching index 0xFFFFFFFF (nothing changes).
  int SetRange(unsigned a, unsigned b, unsigned step);
  // The mask form of `bits` indices from the first ⌈bits / 64⌉ words (bits at
  // and above `bits` ignored); null words empty the set (size kept).
  int SetMask(unsigned bits, const unsigned __int64* words);
  int SetMask(unsigned __int64 bits);
  // A plain int literal (0 too, which could also be a null text) means bits.
  // Taken as the signed 64-bit value, so ~0 gives 64 members as ~0ull does.
  int SetMask(int bits) { return SetMask(static_cast<unsigned __int64>(static_cast<__int64>(bits))); }
  // One index per character, a member for '1'. VX_E_NOTFOUND for null text,
  // VX_E_BADARG for a text of 2^32 - 1 units or more.
  int SetMask(const vxwchar* text);
  // One index per byte, a member where the byte is not 0; the size becomes
  // the byte count (an empty array gives the empty set of size 0).
  int SetMask(const CVxByteArray& bytes);

  CVxRangeMask& operator&=(const CVxRangeMask& other);
  CVxRangeMask& operator|=(const CVxRangeMask& other);
  CVxRangeMask& operator^=(const CVxRangeMask& other);
  // Index j becomes what index j + n was; the size stays.
  CVxRangeMask& operator>>=(unsigned shift);
  // Index i becomes what index i - n was; the size grows by n (refused, with a
  // trace line, when it would pass 0xFFFFFFFF).
  CVxRangeMask& operator<<=(unsigned shift);
  CVxRangeMask operator&(const CVxRangeMask& other) const;
  CVxRangeMask operator|(const CVxRangeMask& other) const;
  CVxRangeMask operator^(const CVxRangeMask& other) const;
  // The complement within 0 .. size - 1.
  CVxRangeMask operator~() const;
  CVxRangeMask operator<<(unsigned shift) const;
  CVxRangeMask operator>>(unsigned shift) const;

  // --- lite form -------------------------------------------------------------
  // 0, or the writer's failure status. A set larger than kMaxStoredSize
  // gives VX_E_NOTFOUND and a trace line, and nothing is written.
  int SaveToLiteVariant(CVxLiteVariantW& writer) const;
  // 0 with the stored set. A stored set that cannot be valid (a step of 0
  // with members, a progression past index 0xFFFFFFFE, a size above
  // kMaxStoredSize in either form, also one a progression grows to) gives
  // VX_E_NOTFOUND, an allocation failure VX_E_OUTOFMEMORY; the set then
  // stays as it was. Missing keys read as their defaults ("Sp" 1, the
  // others 0).
  int LoadFromLiteVariant(CVxLiteVariantR& reader);

 private:
  // The helpers of the source file (the word-wise operations).
  struct Internal;
  friend struct Internal;
  enum class SetOp { And, Or, Xor };

  // The mask form of a progression; the set stays when words cannot be made.
  int ConvertToMask() const;
  // The progression form when the mask's members are one (VX_OK), else
  // VX_E_NOTFOUND and the mask stays.
  int ConvertMaskToRange();
  int Invert();

  int SetChecked(unsigned index, bool member, bool* previous);
  int SetInProgression(unsigned index, bool member);
  void SetInMask(unsigned index, bool member);
  int Resize(unsigned size);
  int Combine(const CVxRangeMask& other, SetOp op);
  int ShiftRight(unsigned shift);
  int ShiftLeft(unsigned shift);
  int CopyFrom(const CVxRangeMask& other);
  int AdoptWords(unsigned size, unsigned __int64* words);
  void RecomputeSpan();
  void MakeEmpty();
  void FreeWords() const;
  unsigned __int64 MemberCount() const;
  unsigned __int64 CountUpTo(unsigned __int64 index) const;
  void Swap(CVxRangeMask& other) noexcept;

  unsigned m_uiSize = 0;
  unsigned m_uiFirst = 0;
  // The span: last member - first + 1, 0 for the empty set (stored as "Co").
  unsigned m_uiSpan = 0;
  unsigned m_uiStep = 0;
  // The words of the mask form, null in the progression form. Mutable: the
  // const GetMask turns a progression into the mask form.
  mutable unsigned __int64* m_pMask = nullptr;
};
