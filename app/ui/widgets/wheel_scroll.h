#pragma once

class QScrollBar;
class QWheelEvent;

// The wheel rule of the horizontally scrolling rows: horizontal wheel motion (or shift +
// wheel) moves `bar` and is accepted; plain vertical motion is ignored, so it scrolls the
// page around the row. Returns whether the event was taken.
bool scrollSideways(QWheelEvent* event, QScrollBar* bar);
