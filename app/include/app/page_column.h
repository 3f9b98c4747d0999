#pragma once

// Puts the login and notice page in place of the shell's stand-in page column; called before
// the main frame is made. The notice check reads its host and "s" from the profile
// ("WEB"/"noticehost", "WEB"/"notices"; empty: no check).
void RegisterPageColumn();
