/* Resource ids of kestrune. The numbers are the interface that scripts use
 * through sys.hinst; the names are ours. Included by kestrune.rc and by the
 * launcher's code. */
#ifndef KESTRUNE_LAUNCHER_RESOURCEIDS_H
#define KESTRUNE_LAUNCHER_RESOURCEIDS_H

#define IDR_MAINMENU 101
#define IDD_REMOTE 104
#define IDD_ABOUT 111
#define IDD_ERROR_REPORT 1001
#define IDD_INPUT 1234

#define IDI_KESTRUNE_32 1
#define IDI_KESTRUNE_16 2
#define IDG_KESTRUNE_32 102
#define IDG_KESTRUNE_16 103

#define IDM_EXIT 40001
#define IDM_ABOUT 40002

#define IDC_REMOTE_CANCEL 1031
#define IDC_REMOTE_STATUS_LABEL 1032
#define IDC_REMOTE_STATUS 1033
#define IDC_ABOUT_ICON 111
#define IDC_ABOUT_TEXT 1000
#define IDC_ERROR_TEXT 1001
#define IDC_INPUT_TEXT 1235
#define IDC_STATIC (-1)

#endif
