// Numbers of the program's resources and of the dialog's controls. Plain
// #defines in a guarded header, because the Windows resource compiler reads
// this file as well as C++.
#ifndef KW_APP_RESOURCE_IDS_H
#define KW_APP_RESOURCE_IDS_H

#define IDD_LOADER_DIALOG 102
#define IDI_LOADER 128
#define IDR_BUSY_CLIP 130

#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#ifndef IDHELP
#define IDHELP 9
#endif
#define IDC_BINARY 1000
#define IDC_PORT 1001
#define IDC_BROWSE_BINARY 1002
#define IDC_CONFIG 1003
#define IDC_BROWSE_CONFIG 1004
#define IDC_ANIMATE 1005
#define IDC_BAUD 1006
#define IDC_PROGRESS 1007
// The static text under the port list: which device the selected COM name is.
#define IDC_PORT_INFO 1008
// The status line under the progress bar.
#define IDC_STATUS 1009

#endif
