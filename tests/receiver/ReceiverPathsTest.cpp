// Receiver paths made canonical and split, as one table of cases.
#include "TopfieldReceiver.h"

#include <gtest/gtest.h>

namespace {

// Checks the functions that make receiver paths canonical and take them apart. Each row names a
// function through Op, with its input and expected result, and the switch makes the matching call.
// The functions work on text alone, so one unconnected object serves all rows.
TEST(ReceiverPaths, EveryEdgeCase) {
  enum Op { ToReceiver, Resolve, Ext, Dir, Name };
  struct Case {
    Op op;
    const char *in, *out;
  };
  // Resolve drops "." only when a separator follows, so "\a\." stays as it is, while ".." at the
  // root remains at the root. "/" is an ordinary character here. Ext looks only behind the last
  // backslash, so the dot in "\dir.x\name" does not count.
  const Case cases[] = {
      {ToReceiver, "#:", ""},
      {ToReceiver, "#:\\", "\\"},
      {ToReceiver, "#:\\ProgramFiles\\", "\\ProgramFiles\\"},
      {ToReceiver, "#:\\ProgramFiles", "\\ProgramFiles"},
      {ToReceiver, "#x", "\\#x"},
      {ToReceiver, "#", "\\#"},
      {Resolve, "", ""},
      {Resolve, "\\", "\\"},
      {Resolve, "ProgramFiles", "\\ProgramFiles"},
      {Resolve, ".\\ProgramFiles", "\\ProgramFiles"},
      {Resolve, ".\\", "\\"},
      {Resolve, "\\a\\.\\.\\b", "\\a\\b"},
      {Resolve, "\\a\\\\b\\\\", "\\a\\b\\"},
      {Resolve, "\\a\\b\\..\\c", "\\a\\c"},
      {Resolve, "\\..", "\\"},
      {Resolve, "\\..\\..", "\\"},
      {Resolve, "\\.\\", "\\"},
      {Resolve, "\\..\\..\\x", "\\x"},
      {Resolve, "a\\..\\..\\b", "\\b"},
      {Resolve, "\\a\\.", "\\a\\."},
      {Resolve, ".", "\\."},
      {Resolve, "a/b", "\\a/b"},
      {Ext, "\\dir.x\\name", ""},
      {Ext, "name.tar.gz", ".gz"},
      {Ext, "name", ""},
      {Ext, "name.", "."},
      {Dir, "\\a\\b.tap", "\\a\\"},
      {Dir, "b.tap", ""},
      {Name, "\\a\\b.tap", "b.tap"},
      {Name, "\\a\\", ""},
      {Name, "b.tap", "b.tap"},
  };
  const TTopfieldReceiver r;  // paths need no driver
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    switch (c.op) {
    case ToReceiver: EXPECT_EQ(r.ToReceiverPath(c.in), c.out); break;
    case Resolve: EXPECT_EQ(r.ResolvePath(c.in), c.out); break;
    case Ext: EXPECT_EQ(TTopfieldReceiver::ExtractExt(c.in), c.out); break;
    case Dir: EXPECT_EQ(TTopfieldReceiver::ExtractPath(c.in), c.out); break;
    case Name: EXPECT_EQ(TTopfieldReceiver::ExtractName(c.in), c.out); break;
    }
  }
}

} // namespace
