#pragma once
// Tarn: the program's key/value box engine. The one header the storage layer includes.
//
// What it is. A box is a named set of entries (int or text key -> TarnValue) kept wholly in
// memory (each entry as its encoded bytes, decoded when read) and backed by one append-only file of checksummed frames in the registry's home folder
// ("<name>.tarn"; FORMAT.md has the bytes). Values may be encrypted (AES-256-CBC, BoxCipher).
// Compaction rewrites the file without obsolete frames once they pass both 60 and 15 % of the
// live keys; opening reads and checks the whole file and cuts off a damaged tail.
//
// Threads. Every call is made from the thread that runs the Qt event loop (the UI thread); boxes
// and the registry are not thread-safe. Tasks are QCoro tasks that start at once. A
// QCoreApplication must exist: queued operations are resumed through its event loop.
//
// What is asynchronous. Reads (Box::get, keys, values, length) are synchronous. Every file
// operation of a box (writes, compaction, clear, close, delete) goes through the box's queue and
// runs in request order, one at a time; its task completes when it is done on disk. The queue
// runs an operation at once when nothing is ahead of it. Writes and opening use fast synchronous
// local file calls inside the queue; compaction yields to the event loop between its 64000-byte
// steps, so writes made meanwhile wait in the queue (memory already shows them). No operation
// fsyncs a plain write: an acknowledged put survives the process being killed, not a power cut;
// compaction fsyncs the new file before renaming it over the box file, then the folder.
//
// Lifetimes. The registry keeps open boxes; a caller's shared_ptr keeps a closed box object
// alive (every call on it then throws). A task keeps its box alive until it completes.
//
// Locks. An exclusive flock on "<name>.lock" is held from opening to closing, so a second process
// (or a second open in this one) is refused with TarnError(locked) and touches no file. Only the
// holder deletes the lock file, while it still holds it.
//
// Errors. Everything is thrown as TarnError with a kind (TarnError.h) and, where one applies,
// the file. Messages are fixed texts; the storage layer catches and decides.

#include "app/boxstore/engine/Box.h"
#include "app/boxstore/engine/BoxCipher.h"
#include "app/boxstore/engine/BoxRegistry.h"
#include "app/boxstore/engine/FileSystem.h"
#include "app/boxstore/engine/TarnError.h"
#include "app/boxstore/engine/TarnValue.h"
