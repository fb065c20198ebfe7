// The compositing choice over GL renderer strings as drivers report them,
// and the variable that forces it.
#include <gtest/gtest.h>

#include "wshell/rendering.h"

namespace {

using wshell::Compositing;

TEST(Rendering, ChoiceFollowsTheRenderer) {
    struct Row {
        const char* name;
        // No value stands for a missing GL context, which is a different input from an empty
        // string; both must lead to Never.
        std::optional<std::string_view> renderer;
        Compositing expected;
    };
    // The software names sit anywhere in the string and in any letter case, but a looser match
    // would be wrong: the AMD row contains "LLVM 15.0.6" and must keep the engine's default, so
    // "llvm" alone cannot be the test.
    const Row rows[] = {
        {"no GL context", std::nullopt, Compositing::Never},
        {"an empty renderer string", "", Compositing::Never},
        {"Mesa llvmpipe", "llvmpipe (LLVM 15.0.6, 256 bits)", Compositing::Never},
        {"Mesa softpipe", "softpipe", Compositing::Never},
        {"SwiftShader as Chromium names it", "Google SwiftShader", Compositing::Never},
        {"SwiftShader through ANGLE", "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)",
         Compositing::Never},
        {"letter case of a software name", "LLVMPIPE (LLVM 11.0.1, 128 bits)", Compositing::Never},
        {"Intel through Mesa", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Compositing::EngineDefault},
        {"AMD through Mesa", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)",
         Compositing::EngineDefault},
        {"NVIDIA's own driver", "NVIDIA GeForce GTX 1650/PCIe/SSE2", Compositing::EngineDefault},
        {"a virtual GPU that the host renders", "virgl (Mesa Intel(R) Xe Graphics)", Compositing::EngineDefault},
    };
    for (const Row& row : rows) EXPECT_EQ(wshell::compositing_for_renderer(row.renderer), row.expected) << row.name;
}

TEST(Rendering, VariableForcesEitherPath) {
    struct Row {
        // Null stands for a variable that is not set, as opposed to one set to empty text.
        const char* value;
        std::optional<Compositing> expected;
    };
    // Only the exact words count. "Never" with a capital and the unknown "always" force nothing,
    // just like an unset variable, so the choice falls back to the renderer.
    const Row rows[] = {
        {nullptr, std::nullopt},
        {"never", Compositing::Never},
        {"default", Compositing::EngineDefault},
        {"", std::nullopt},
        {"Never", std::nullopt},
        {"always", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(wshell::forced_compositing(row.value), row.expected) << (row.value ? row.value : "(unset)");
}

}  // namespace
