// The physical device: enable, complete, reset and disable, its surface and the
// device capabilities reported to the engine.
#pragma once

#include "devdata.h"
#include "winapi/engine.h"

extern HSEMAPHORE hDddSemaphore;
extern HSEMAPHORE hFontNameSemaphore;

// The engine's copy sizes of the two capability records.
#define GDIINFO_COPY_SIZE KAVPLAT_GDIINFO_BASE_SIZE
#define DEVINFO_COPY_SIZE KAVPLAT_DEVINFO_BASE_SIZE

DHPDEV DDI_DrvEnablePDEV(DEVMODEW* devmode, LPWSTR logAddress, ULONG patternCount, HSURF* patterns,
                         ULONG gdiInfoSize, ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev,
                         LPWSTR deviceName, HANDLE printer);
void DDI_DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev);
BOOL DDI_DrvResetPDEV(DHPDEV oldPdev, DHPDEV newPdev);
void DDI_DrvDisablePDEV(DHPDEV dhpdev);
HSURF DDI_DrvEnableSurface(DHPDEV dhpdev);
void DDI_DrvDisableSurface(DHPDEV dhpdev);

// The application-margin record that may follow a 1548-byte devmode (0.1 mm).
struct AppMarginInfo {
    WORD paperId;
    WORD left, right, top, bottom;
};

BOOL FillPsDevData(DEVDATA* pdev, const DEVMODEW* devmode, LPCWSTR deviceName);
BOOL FillPsDevCaps(DEVDATA* pdev, const AppMarginInfo* margins, ULONG size, GDIINFO* gdiInfo);
BOOL FillPsDevInfo(DEVDATA* pdev, ULONG size, DEVINFO* devInfo);
void FreePdevMemory(DEVDATA* pdev);
