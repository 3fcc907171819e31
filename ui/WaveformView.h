// The small oscilloscope picture: the first PlotPointCount frames of both
// channels of ToneBuffer as a red (left) and a blue (right) polyline.
#pragma once

class TPaintImage;

// Points drawn per channel; fixed from the surface's width when the view is set up.
extern int PlotPointCount;

void SetUpWaveformView(TPaintImage& surface);
// Redraws both curves from ToneBuffer; draws only the blank surface while no buffer exists.
void DrawWaveform(TPaintImage& surface);
