// SelfAssign.h - assigns an object to itself through a second name: the tests
// of self-assignment mean it, and clang's -Wself-assign-overloaded would read
// a plain `x = x` as a typo.
#pragma once

namespace qdr_test {

template <class T>
void assignToItself(T& value) {
  T& same = value;
  value = same;
}

}  // namespace qdr_test
