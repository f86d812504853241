#pragma once

#include "record_tab.h"

// The dashboard's five tabs, in the order of its tab bar.
namespace dashboard_tabs {

// The actions of each tab, numbered as RecordTab::actionRequested tells them.
enum ApprovalAction { Approve, Deny };
enum UserAction { DeleteUser };
enum LockAction { BreakLock };

// The sign-ups that wait for the administrator's decision, each with approve and deny.
TabDescription approvals();
// The registered users other than administrators, each with delete.
TabDescription users();
// Every shared file with its owner, size and lock state.
TabDescription files();
// The files locked for editing, each with a way to break its lock.
TabDescription locks();
// The latest activity-log entries, one line each, coloured by kind.
TabDescription logs();

// "512 B", "1.5 KB", "2.0 MB", "5.0 GB": tenths rounded to the nearest, a half up.
QString _formatSize(qint64 bytes);

} // namespace dashboard_tabs
