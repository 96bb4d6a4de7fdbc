// The font description record: every field travels with copies and moves.
#include "qdr_system/types/SVxFont.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

// Checks that a new font record starts with zeros and that its six integers and name pass
// unchanged through move and copy construction and assignment.
TEST(FontRecord, CopiesAndMovesCarryAllSevenFields) {
  const SVxFont fresh;
  for (int v : fresh.aiValues) EXPECT_EQ(0, v);
  SVxFont font;
  for (int i = 0; i < 6; ++i) font.aiValues[i] = -i * 1000 - 1;
  font.wsName = u"Arial";
  SVxFont moved(std::move(font));
  SVxFont assigned;
  assigned = std::move(moved);
  const SVxFont copy(assigned);
  SVxFont copyAssigned;
  copyAssigned = copy;
  // The moved-from records are in the list too: a move must leave its source's values in place.
  for (const SVxFont* f : std::initializer_list<const SVxFont*>{&font, &moved, &assigned, &copy, &copyAssigned}) {
    for (int i = 0; i < 6; ++i) EXPECT_EQ(-i * 1000 - 1, f->aiValues[i]);
    EXPECT_EQ(f->wsName, u"Arial");
  }
}
