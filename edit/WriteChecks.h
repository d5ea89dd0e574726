#pragma once
// Whether a project may be changed: the check every command that writes samples makes first.
// GUI thread only.

struct ProjektInfo;

inline constexpr int IdsReadOnlyProjekt = 61369;
inline constexpr int IdsReadOnlySources = 605;

// Whether the project is an HD project marked read-only.
bool IsReadOnlyHDProjekt(const ProjektInfo* project);
// 1 when the project may be changed; refuses read-only wave projects (message 61369) and VIPs
// whose selected objects come from read-only HD wave projects (message 605), 0 then.
int CheckProjektWritable(const ProjektInfo* project, int unused = 0);
