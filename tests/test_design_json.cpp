// The JSON form of designs: what the reader refuses, and where.
#include "engine/design/design_json.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/sources/file_error.h"

namespace {

// The reader refuses what no design holds while it parses, so that its work stays linear in
// the text's size, and names the line and field on one line whatever the text holds.
TEST(DesignJson, RefusalsNameTheLineAndFieldOnOneLine) {
    // Each refusal carries its kind, the 1-based line where parsing stopped, the field path, and
    // the one-line text built from them.
    struct TextCase {
        const char* what;
        std::string bytes;
        FileErrorKind kind;
        int32_t line;
        const char* field;
        const char* text;
    };
    // Forty thousand opening brackets and as many closing: the reader must stop at the depth
    // limit, naming units[0][0][0][0], instead of walking all 40000 levels.
    const std::string deep = std::string(40000, '[') + std::string(40000, ']');
    const TextCase cases[] = {
        {.what = "deep nesting is refused where it passes a design's depth",
         .bytes = "{\"units\":" + deep + "}",
         .kind = FileErrorKind::kMalformed,
         .line = 1,
         .field = "units[0][0][0][0]",
         .text = "line 1: units[0][0][0][0]: nested more than 5 levels deep (no design does)"},
        {.what = "a NUL ends no document",
         .bytes = std::string("{}\n\n") + std::string(1, '\0') + "garbage",
         .kind = FileErrorKind::kMalformed,
         .line = 3,
         .field = "",
         .text = "line 3: a NUL character (no JSON text has one)"},
        {.what = "a field twice",
         .bytes = "{\"format\": \"murmelnoise-design\",\n \"version\": 1,\n \"version\": 1}",
         .kind = FileErrorKind::kMalformed,
         .line = 3,
         .field = "version",
         .text = "line 3: version: the field appears twice"},
        {.what = "control characters in a name appear escaped",
         .bytes = "{\"format\": \"murmelnoise-design\", \"version\": 1, \"sample_count\": 1,\n"
                  " \"units\": [], \"\\u001b[31mred\\nline\": 0}",
         .kind = FileErrorKind::kMalformed,
         .line = 2,
         .field = "\x1b[31mred\nline",
         .text = "line 2: \\x1b[31mred\\nline: unknown field"},
        {.what = "too many values",
         .bytes = "{\"units\": [" +
                  [] {
                      // Builds "0,0,...,0" with 5000 zeros, so the list passes the value limit
                      // well before its end.
                      std::string many;
                      for (int i = 0; i < 5000; ++i)
                          many += i == 0 ? "0" : ",0";
                      return many;
                  }() +
                  "]}",
         .kind = FileErrorKind::kMalformed,
         .line = 1,
         .field = "units[4094]",
         .text = "line 1: units[4094]: more than 4096 values (no design has as many)"},
    };
    // For every case the read must fail with the expected kind, line and field, give the exact
    // text, and leave a design with no units.
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        NoiseDesign design;
        FileError error;
        EXPECT_FALSE(DesignJson_Read(c.bytes.data(), c.bytes.size(), &design, &error));
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.line, c.line);
        // field holds the raw name, escape and newline included, while the text checked next shows
        // them escaped, which keeps the message on one line.
        EXPECT_EQ(error.field, c.field);
        EXPECT_EQ(FileError_Text(error), c.text);
        EXPECT_TRUE(design.units.empty());
    }
}

} // namespace
