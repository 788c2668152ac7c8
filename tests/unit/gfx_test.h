// Helpers for the tests of TESSERA's graphics toolkit: a fresh machine in
// mode 13h, screen access, and a heap that can be filled to the last byte.
#pragma once

#include <vector>

#include "TESSERA.h"
#include "dos/stdlib.h"
#include "machine_test.h"

class GfxTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        tessera::SetVideoMode(19);
        // The library's globals outlive a machine; each case starts from their initial values.
        tessera::VideoBuffer = dos::MK_FP(0xA000, 0);
        tessera::rom_char_set = dos::MK_FP(0xF000, 0xFA6E);
        tessera::double_buffer = {};
        tessera::buffer_height = 200;
        tessera::buffer_size = 32000;
        tessera::sprite_width = tessera::sprite_height = 16;
    }
    void TearDown() override { release_heap(); }

    std::uint8_t& screen(int offset) {
        return *m->memory.at(0xA000, static_cast<std::uint16_t>(offset));
    }
    std::uint8_t& screen(int x, int y) { return screen(y * 320 + x); }

    // Takes every byte of the far heap, so that the next allocation fails.
    void exhaust_heap() {
        for (std::uint32_t size = 0xFFF0; size >= 16;) {
            const dos::far_ptr<void> block = dos::malloc(static_cast<std::uint16_t>(size));
            if (block)
                held_.push_back(block);
            else
                size /= 2;
        }
        while (const dos::far_ptr<void> block = dos::malloc(1))
            held_.push_back(block);
    }
    void release_heap() {
        for (const auto block : held_)
            dos::farfree(block);
        held_.clear();
    }

  private:
    std::vector<dos::far_ptr<void>> held_;
};
