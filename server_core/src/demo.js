// What a fresh hub holds on first start: the factory admin account plus a
// little demo activity, so a newcomer's dashboard has something to show; or,
// for benchmarks, the same kinds of record by the ten thousand.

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

const adminAccount = (settings) => ({
  username: settings.adminUsername,
  display_name: 'Administrator',
  role: 'admin',
  status: 'approved',
  minutesAgo: 10080,
});

const USB = {
  connected: true,
  info: { label: 'SELVANE', filesystem: 'exFAT', total_bytes: 64023552000, mount_point: '/media/selvane' },
};

// A fresh data file's content: the records, the next ids after them and a drive in place.
const hubData = (users, files, logs) => ({
  nextId: { user: users.length + 1, file: files.length + 1, log: logs.length + 1 },
  users,
  files,
  logs,
  usb: structuredClone(USB),
});

export async function createDemoData(settings, now = Date.now()) {
  const accounts = [
    adminAccount(settings),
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
  return hubData(users, files, logs);
}

export const SCALE = { users: 10000, pending: 500, files: 10000, lockedFiles: 1000, logs: 60 };

const FIRST_NAMES = ['Maya', 'Jonas', 'Priya', 'Lena', 'Tomás', 'Aiko', 'Omar', 'Sofia', 'Kwame', 'Ines', 'Mateo', 'Yuki', 'Nadia', 'Emil', 'Zara', 'Ravi'];
const LAST_NAMES = ['Okafor', 'Weber', 'Raman', 'Fischer', 'Silva', 'Tanaka', 'Haddad', 'Rossi', 'Mensah', 'Costa', 'Lopez', 'Sato', 'Novak', 'Berg', 'Ahmed', 'Iyer', 'Dubois'];
const FILE_STEMS = ['Quarterly report', 'Team photo', 'Budget', 'Site plan', 'Meeting notes', 'Invoice', 'Lesson plan', 'Contract draft', 'Holiday video', 'Inventory'];
const FILE_TYPES = ['docx', 'jpg', 'xlsx', 'pdf', 'txt', 'pdf', 'pptx', 'docx', 'mp4', 'csv'];
const SCALE_EVENTS = [
  ['user_registered', (n) => `${n} signed up`],
  ['user_approved', (n) => `Approved ${n}`],
  ['file_upload', (n) => `${n} shared Budget.xlsx`],
  ['file_locked', (n) => `${n} locked Site plan.pdf`],
  ['login_failed', (n) => `Failed sign-in for @${n.split(' ')[0].toLowerCase()}`],
  ['user_login', (n) => `${n} signed in`],
];

// Ten thousand of each, made in well under a second: every seeded account
// shares one password hash (the demo password) instead of one scrypt each.
export async function createScaleData(settings, now = Date.now()) {
  const [adminHash, sharedHash] = await Promise.all([hashPassword(settings.adminPassword), hashPassword(settings.demoPassword)]);
  const { minutesAgo, ...admin } = adminAccount(settings);
  const users = [{ id: 1, ...admin, password: adminHash, created_at: now - minutesAgo * MINUTE }];
  const person = (i) => `${FIRST_NAMES[i % FIRST_NAMES.length]} ${LAST_NAMES[Math.floor(i / FIRST_NAMES.length) % LAST_NAMES.length]}`;
  const addSeeded = (username, i, status, ageMinutes) => {
    if (username === settings.adminUsername) return;
    users.push({
      id: users.length + 1,
      username,
      display_name: `${person(i)} ${i + 1}`,
      role: 'user',
      status,
      password: sharedHash,
      created_at: now - ageMinutes * MINUTE,
    });
  };
  for (let i = 0; i < SCALE.users; i++) addSeeded(`user${String(i + 1).padStart(5, '0')}`, i, 'approved', 525600 - i * 50);
  const approved = users.length;
  for (let i = 0; i < SCALE.pending; i++) addSeeded(`signup${String(i + 1).padStart(3, '0')}`, i, 'pending', SCALE.pending - i);

  // Owners are the approved users in turn; every tenth file is locked by the next user along.
  const lockEvery = SCALE.files / SCALE.lockedFiles;
  const files = [];
  for (let i = 0; i < SCALE.files; i++) {
    const owner = 2 + (i % (approved - 1));
    files.push({
      id: i + 1,
      filename: `${FILE_STEMS[i % FILE_STEMS.length]} ${i + 1}.${FILE_TYPES[i % FILE_TYPES.length]}`,
      owner_id: owner,
      file_size: 1024 + ((i * 7919) % 50000000),
      uploaded_at: now - (SCALE.files - i) * 30 * MINUTE,
      lock: i % lockEvery === 0 ? { user_id: 2 + ((owner - 1) % (approved - 1)), at: now - (1 + (i % 600)) * MINUTE } : null,
    });
  }

  const logs = [];
  for (let i = 0; i < SCALE.logs; i++) {
    const [eventType, describe] = SCALE_EVENTS[i % SCALE_EVENTS.length];
    logs.push({ id: i + 1, at: now - (SCALE.logs - i) * 7 * MINUTE, event_type: eventType, description: describe(person(i)) });
  }
  return hubData(users, files, logs);
}

// The data a first start can be seeded with, by name.
export const SEEDS = { demo: createDemoData, scale: createScaleData };
