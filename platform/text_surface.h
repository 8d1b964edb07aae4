// The text operations of one window, for a part of the machine that draws
// into a window it does not own: the window is looked up at every call, so
// the drawing follows the newest window when the windows are opened anew.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace h112 {

class TextSurface {
  public:
    TextSurface(Platform& platform, const WindowId& window)
        : platform_(&platform), window_(&window) {}

    void draw_text(int32_t x, int32_t y, std::string_view text, Rgb color = kBlack) const {
        platform_->draw_text(*window_, x, y, text, color);
    }
    void draw_blanks(int32_t x, int32_t y, int32_t count) const {
        platform_->draw_blanks(*window_, x, y, count);
    }

  private:
    Platform* platform_;
    const WindowId* window_;
};

}  // namespace h112
