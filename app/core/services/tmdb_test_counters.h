#pragma once

// What the service instances still have running, for tests (UI thread only).
namespace tmdb {

// Disk saves still running, of every service instance. Tests wait for zero before they
// take the store away.
int pendingDiskSaves();
// Catalogue requests (with their decoding) still running, of every service instance:
// zero once every answer has been taken in, shown or dropped.
int pendingRequests();

} // namespace tmdb
