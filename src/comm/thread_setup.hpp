#pragma once
// Placement and priority of the radio link's threads, with their console lines.

// Binds the calling thread to logical processor 2 (the radio worker).
void bind_worker_thread();
// Raises the calling thread's priority (the radio worker and the proxy).
void raise_thread_priority();
