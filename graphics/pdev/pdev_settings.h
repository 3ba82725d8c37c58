// Setting ids the physical device reads that have no name in the shared id list.
#pragma once

#define DDMID_OUTPUTPAPERSIZE 262   // paper fed; 267 follows the application's paper
#define DDMID_NOMARGINPRINT 383     // 1: printing without margins
#define DDMID_DEFAULTDEVICEFONT 384 // font number of the default device font
#define DDMID_FULLCOLORCOUNT 464    // 1: report 0xFFFFFF colours
#define DDMID_JOURNALING 1333       // 0: the engine must not journal
