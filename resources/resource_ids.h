/* The numbers of the program's resources and controls, shared by the resource
   script and the program (the resource compiler reads only #define). */
#pragma once

#define DIALOG_MAIN 100
#define ICON_MAIN 99
#define BITMAP_BANNER 98
#define SONG_MAIN 123
#define BUTTON_INFO 1002
#define BUTTON_CLOSE 1003
