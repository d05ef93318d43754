-- Favourites, watch later, progress and category visibility: one row per user, IPTV account and
-- item, written by the program with upserts on the unique keys below. "account_id" is the
-- program's account id as text (guest data may carry ids that never were cloud ids), so it has
-- no foreign key.

create table public.favorites (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  account_id text not null,
  stream_id text not null,
  stream_type text not null,
  created_at timestamptz not null default now(),
  unique (user_id, account_id, stream_type, stream_id)
);

create table public.watch_later (like public.favorites including defaults including constraints including indexes);
alter table public.watch_later
  add foreign key (user_id) references auth.users (id) on delete cascade;

create table public.continue_watching (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  account_id text not null,
  stream_id text not null,
  stream_type text not null,
  series_id text,
  duration integer not null default 0,
  total_duration integer,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (user_id, account_id, stream_type, stream_id)
);

create index continue_watching_recent on public.continue_watching (user_id, account_id, updated_at desc);

create table public.category_visibility (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  account_id text not null,
  content_type text not null,
  category_id text not null,
  is_visible boolean not null default true,
  updated_at timestamptz not null default now(),
  unique (user_id, account_id, content_type, category_id)
);

call private.guard_owned_table('public.favorites', 'select, insert, update, delete');
call private.guard_owned_table('public.watch_later', 'select, insert, update, delete');
call private.guard_owned_table('public.continue_watching', 'select, insert, update, delete');
call private.guard_owned_table('public.category_visibility', 'select, insert, update, delete');
