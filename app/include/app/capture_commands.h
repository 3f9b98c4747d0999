#pragma once
class CMainFrame;

// The main window's end of the capture: command 32771 (the File menu and the button strip's
// capture button) opens the capture dialog, and the dialog's finished-capture message 0x4C7
// imports the capture as a new card and lists it.
void InstallCaptureCommands(CMainFrame& frame);
