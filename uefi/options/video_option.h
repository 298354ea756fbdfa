#pragma once

/// Applies the comma list behind "video=efifb:" to `video_mode_request`. Its items are "mode=N",
/// "WxH", "WxH-rgb", "WxH-bgr", "WxH-DEPTH", "auto" and "list". The last one counts, and anything
/// else is skipped.
void parse_video_option(const char* text);
