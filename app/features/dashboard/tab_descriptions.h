#pragma once

#include "dashboard_screen_state.h"
#include "record_tab.h"

#include <any>
#include <functional>
#include <memory>
#include <vector>

// What a row's action asks of the dashboard.
enum class RowOperation { Approve, Deny, DeleteUser, BreakLock };

// One tab of the dashboard: all it takes to add one.
struct DashboardTab {
    TabDescription description;
    // The tab bar's label is the icon, a space and the label; a counted one ends with
    // " (n)", n the number of records in the hub's list, listed or not.
    QString icon;
    QString label;
    bool counted = false;
    // The GET whose reply's member replyKey holds the list.
    dashboard_load::Request request;
    QString replyKey;
    // What each of the description's actions does, in their order.
    std::vector<RowOperation> operations = {};
    // What each of its bulk actions does to every selected record, in their order.
    std::vector<RowOperation> bulkOperations = {};
    // Filled by the tab list for the state's field of the tab: the request reads the list
    // into rows; assign puts a load's reply there, raising TypeError for a list of another
    // kind; rows gives it as the tab shows it, count its number of records (listed or
    // not), identity what tells one list from another.
    std::function<void(DashboardScreenState& state, const std::any& reply)> assign = {};
    std::function<std::shared_ptr<const RecordRows>(const DashboardScreenState& state)> rows = {};
    std::function<qsizetype(const DashboardScreenState& state)> count = {};
    std::function<const void*(const DashboardScreenState& state)> identity = {};
    // The rows the tab shows for a reply's bytes, read as a load reads them.
    std::function<std::shared_ptr<const RecordRows>(const QByteArray& reply)> rowsOfReply = {};
};

// The dashboard's tabs, each described.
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

// The dashboard's tabs, in the order of its tab bar; the first is selected at start.
const std::vector<DashboardTab>& tabs();

// "512 B", "1.5 KB", "2.0 MB", "5.0 GB": tenths rounded to the nearest, a half up.
QString _formatSize(qint64 bytes);

} // namespace dashboard_tabs
