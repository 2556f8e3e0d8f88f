// The example host's schema listing: run `vdhost schema` as a user would and
// find in its output every UUID and URI of the published schema, each flag of
// every property, and the hidden flag of every class.
#include "ExpectedSchema.hpp"
#include "support/Text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using vdtest::narrow;

// Runs the host program in a child process, collects its standard output in one string and
// searches that string for text built from the expected schema tables. Names and URIs are searched
// together with their closing newline, so a longer one that starts the same does not match. The
// flags line carries no name, so it is tied to its property by position, directly above the UUID
// line. The exit status travels with the text and stays -1 if the pipe never opened.
struct HostRun {
    std::string output;
    int status;
};

HostRun runVdhost(const std::string& args) {
    HostRun run{{}, -1};
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((std::string(VDHOST_PATH) + " " + args).c_str(), "r"),
                                               pclose);
    if (!pipe) return run;
    std::array<char, 4096> buf;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe.get()))
        run.output.append(buf.data(), n);
    // release() gives up ownership before pclose, otherwise the deleter would close the pipe a
    // second time. The result is a wait status rather than the plain exit code, so the tests only
    // compare it with 0.
    run.status = pclose(pipe.release());
    return run;
}

/// The line before the one that holds position `pos`, without its indentation.
std::string previousLine(const std::string& text, std::size_t pos) {
    const std::size_t end = text.rfind('\n', pos);
    // With no newline before `pos` there is no earlier line. With end == 0 the earlier line is
    // empty, and end - 1 below would wrap around.
    if (end == std::string::npos || end == 0) return {};
    const std::size_t prior = text.rfind('\n', end - 1);
    const std::size_t begin = prior == std::string::npos ? 0 : prior + 1;
    std::string line = text.substr(begin, end - begin);
    // A line of spaces alone gives npos here; the min turns that into an empty result where substr
    // would throw.
    return line.substr(std::min(line.find_first_not_of(' '), line.size()));
}

const char* multiplicityText(rz::zero::ValueFlags f) {
    switch (f) {
        case rz::zero::ValueFlags::Optional:
            return "optional [0..1]";
        case rz::zero::ValueFlags::Single:
            return "single [1]";
        case rz::zero::ValueFlags::Sequence:
            return "sequence [0..*]";
    }
    return "?";
}

}  // namespace

TEST(VdhostSchema, ListsEveryUuidUriAndFlag) {
    const HostRun run = runVdhost("schema");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string& out = run.output;
    auto has = [&](const std::string& text) { return out.find(text) != std::string::npos; };

    const std::string host = narrow(expected::kSchemaHost);
    const std::string root = host + narrow(expected::kRootPath);
    EXPECT_TRUE(has("uuid " + std::string(expected::kRootUuid)));
    // Package URIs are built from this same root, so the newline is what pins the match to the
    // root's own line.
    EXPECT_TRUE(has("uri " + root + "\n"));
    for (const char16_t* path : expected::kImportedPaths)
        EXPECT_TRUE(has("imports " + host + narrow(path) + "\n"));
    for (const auto& p : expected::kExpectedPackages) {
        EXPECT_TRUE(has("package \"" + narrow(p.name) + "\"\n")) << narrow(p.name);
        EXPECT_TRUE(has("uri " + root + narrow(p.path) + "\n")) << narrow(p.path);
    }
    for (const auto& c : expected::kExpectedClasses) {
        EXPECT_TRUE(has("class " + std::string(c.dottedName) + "\n")) << c.dottedName;
        EXPECT_TRUE(has("uuid " + std::string(c.uuid) + "  hidden yes\n")) << c.dottedName;
    }
    for (const auto& p : expected::kExpectedProperties) {
        SCOPED_TRACE(p.uuid);
        EXPECT_TRUE(has("property " + std::to_string(p.index) + " " + narrow(p.name) + " : " +
                        narrow(p.typeName) + "\n"));
        std::string flags =
            std::string("multiplicity ") + multiplicityText(p.multiplicity) + "  containment " +
            (p.containment ? "yes" : "no") + "  ordered yes  unique " + (p.unique ? "yes" : "no") +
            "  default " +
            (p.defaultKind == expected::Default::NotSet  ? std::string("not set")
             : p.defaultKind == expected::Default::Empty ? std::string("empty")
                                                         : "\"" + narrow(p.defaultText) + "\"");
        // The flags line directly precedes the property's UUID line.
        const std::size_t at = out.find("    uuid " + std::string(p.uuid) + "\n");
        // Stop here, because previousLine would take npos as the end of the text and return an
        // unrelated line.
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(previousLine(out, at), flags);
    }
}

TEST(VdhostSchema, RefusesAnUnknownCommand) {
    // The pipe carries standard output; the shell's redirection adds the error output to the text
    // searched below.
    const HostRun run = runVdhost("nonsense 2>&1");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("usage: vdhost"), std::string::npos);
}
