// Delivery of the driver library's messages on the GUI thread.
//
// Device threads post played and recorded buffers and MIDI input into the driver's queue;
// the wake hook installed here turns the first pending message into a queued call on the GUI
// thread, which pumps the queue and hands each message to the part of the program that
// opened the device. Everything the engine does with a returned buffer therefore runs on the
// GUI thread, as the store and engine require.
#pragma once

// Connects the driver's queue to the Qt event loop. Call once a QApplication exists.
void InstallDriverPump();
// Disconnects it again; messages still pending are dropped.
void RemoveDriverPump();
