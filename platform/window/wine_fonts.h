// The fonts Windows programs are drawn in under Wine, for the native
// program's dialog templates.
#pragma once

// Makes Wine's Tahoma (Debian's fonts-wine, in Wine's font folder), which has
// the metrics of Windows's own, available to this program alone, so that a
// template naming "Tahoma" measures and looks as it does under Wine. Without
// it fontconfig's substitute for Tahoma stands in. Call before GTK starts.
void AddWineFonts();
