// Delivery of the driver library's messages on the GUI thread.
//
// Device threads post played and recorded buffers and MIDI input into the driver's queue;
// the wake hook turns the first pending message into a queued call on the GUI thread, which
// pumps the queue and hands each message to the part of the program that opened the device.
// Everything the engine does with a returned buffer therefore runs on the GUI thread, as the
// store and engine require. The program installs both as the driver's hooks
// (SetDriverMessageHandler, SetDriverWakeHook).
#pragma once

struct DriverMessage;

// Hands one message to the engine's output or input units, the sync inputs or the remote.
void DeliverDriverMessage(const DriverMessage& message, void* context);
// Queues a pump of the driver's messages on the GUI thread; safe on any thread.
void WakeGuiThread(void* context);
