// What a fresh hub holds on first start: the factory admin account plus a
// little demo activity, so a newcomer's dashboard has something to show.

import { hashPassword } from './auth.js';

const MINUTE = 60 * 1000;

const DEMO_USERS = [
  { username: 'maya', display_name: 'Maya Okafor', status: 'approved', minutesAgo: 4320 },
  { username: 'jonas', display_name: 'Jonas Weber', status: 'approved', minutesAgo: 2880 },
  { username: 'priya', display_name: 'Priya Raman', status: 'approved', minutesAgo: 1440 },
  { username: 'lena', display_name: 'Lena Fischer', status: 'pending', minutesAgo: 95 },
  { username: 'tomas', display_name: 'Tomás Silva', status: 'pending', minutesAgo: 40 },
  { username: 'aiko', display_name: 'Aiko Tanaka', status: 'pending', minutesAgo: 7 },
];

// owner and lockedBy are usernames; lockedMinutesAgo only for locked files.
const DEMO_FILES = [
  { filename: 'Quarterly report.docx', owner: 'maya', file_size: 482133, minutesAgo: 3000, lockedBy: 'priya', lockedMinutesAgo: 47 },
  { filename: 'Team photo.jpg', owner: 'maya', file_size: 3245901, minutesAgo: 2500 },
  { filename: 'Budget 2025.xlsx', owner: 'jonas', file_size: 88412, minutesAgo: 2000, lockedBy: 'maya', lockedMinutesAgo: 12 },
  { filename: 'Site plan.pdf', owner: 'jonas', file_size: 12400000, minutesAgo: 1200 },
  { filename: 'Meeting notes.txt', owner: 'priya', file_size: 2048, minutesAgo: 300 },
];

const DEMO_LOGS = [
  { minutesAgo: 4320, event_type: 'user_approved', description: 'Approved Maya Okafor (@maya)' },
  { minutesAgo: 3000, event_type: 'file_upload', description: 'Maya Okafor shared Quarterly report.docx' },
  { minutesAgo: 2880, event_type: 'user_approved', description: 'Approved Jonas Weber (@jonas)' },
  { minutesAgo: 2000, event_type: 'file_upload', description: 'Jonas Weber shared Budget 2025.xlsx' },
  { minutesAgo: 1440, event_type: 'user_approved', description: 'Approved Priya Raman (@priya)' },
  { minutesAgo: 300, event_type: 'file_upload', description: 'Priya Raman shared Meeting notes.txt' },
  { minutesAgo: 95, event_type: 'user_registered', description: 'Lena Fischer (@lena) signed up' },
  { minutesAgo: 47, event_type: 'file_locked', description: 'Priya Raman locked Quarterly report.docx' },
  { minutesAgo: 20, event_type: 'login_failed', description: 'Failed sign-in for @jonas' },
  { minutesAgo: 12, event_type: 'file_locked', description: 'Maya Okafor locked Budget 2025.xlsx' },
];

export async function createDemoData(settings, now = Date.now()) {
  const accounts = [
    { username: settings.adminUsername, display_name: 'Administrator', role: 'admin', status: 'approved', minutesAgo: 10080 },
    // A demo name that the admin already has stays the admin's.
    ...DEMO_USERS.filter((u) => u.username !== settings.adminUsername).map((u) => ({ ...u, role: 'user' })),
  ];
  const hashes = await Promise.all(
    accounts.map((a, i) => hashPassword(i === 0 ? settings.adminPassword : settings.demoPassword)),
  );
  const users = accounts.map(({ minutesAgo, ...account }, i) => ({
    id: i + 1,
    ...account,
    password: hashes[i],
    created_at: now - minutesAgo * MINUTE,
  }));
  const idOf = (username) => users.find((u) => u.username === username).id;
  const files = DEMO_FILES.map((f, i) => ({
    id: i + 1,
    filename: f.filename,
    owner_id: idOf(f.owner),
    file_size: f.file_size,
    uploaded_at: now - f.minutesAgo * MINUTE,
    lock: f.lockedBy ? { user_id: idOf(f.lockedBy), at: now - f.lockedMinutesAgo * MINUTE } : null,
  }));
  const logs = DEMO_LOGS.map((l, i) => ({
    id: i + 1,
    at: now - l.minutesAgo * MINUTE,
    event_type: l.event_type,
    description: l.description,
  }));
  return {
    nextId: { user: users.length + 1, file: files.length + 1, log: logs.length + 1 },
    users,
    files,
    logs,
    usb: {
      connected: true,
      info: { label: 'SELVANE', filesystem: 'exFAT', total_bytes: 64023552000, mount_point: '/media/selvane' },
    },
  };
}
