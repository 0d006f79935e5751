#pragma once

namespace tarnwell {

// Keeps this process's memory (an opened vault's phrase and keys) out of core files and away
// from other processes of the same user: no core is written (its size limit is 0) and the
// process is not dumpable, which also closes /proc/<pid>/mem and ptrace to them.
// Returns false if the system refused either.
bool forbidCoreDumps();

} // namespace tarnwell
