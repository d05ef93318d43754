-- Device sessions and the device limit. A device is in use while it reports heartbeats; a user
-- may have at most "device_limit_max_devices" devices in use at once. Only the two procedures
-- write sessions, so the limit holds whatever a client sends over REST. The device id comes from
-- the program (the session does not carry one) and only ever names a device of the caller.

create table public.device_sessions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  device_id text not null check (device_id <> ''),
  platform text not null default 'mobile',
  os text,
  is_playing boolean not null default false,
  created_at timestamptz not null default now(),
  last_seen_at timestamptz not null default now(),
  unique (user_id, device_id)
);

-- One row each time a device comes into use; the sender of remote play watches them to refresh
-- its list of TVs.
create table public.device_online_events (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  device_id text not null,
  created_at timestamptz not null default now()
);

create index device_online_events_user on public.device_online_events (user_id, created_at);

-- When the user last ended another device's session, for the cooldown between two ends.
create table private.device_session_ends (
  user_id uuid primary key references auth.users (id) on delete cascade,
  ended_at timestamptz not null
);

call private.guard_owned_table('public.device_sessions', 'select');
call private.guard_owned_table('public.device_online_events', 'select');

-- Serialises the verdicts of one user's devices, so two devices starting together cannot both
-- take the last free place.
create function private.lock_user_devices(p_user uuid)
returns void
language sql volatile
set search_path = ''
as $$
  select pg_advisory_xact_lock(hashtextextended('brevlin.devices:' || p_user::text, 0))
$$;

create function private.device_in_use(p_user uuid, p_device_id text)
returns boolean
language sql stable
set search_path = ''
as $$
  select exists (
    select 1 from public.device_sessions s
     where s.user_id = p_user and s.device_id = p_device_id
       and s.last_seen_at > now() - private.setting_seconds('device_session_ttl_seconds', 300))
$$;

create function private.active_devices(p_user uuid, p_current text)
returns json
language sql stable
set search_path = ''
as $$
  select coalesce(json_agg(json_build_object(
           'device_id', s.device_id, 'platform', s.platform, 'os', s.os,
           'last_seen_at', s.last_seen_at, 'is_current', s.device_id = coalesce(p_current, ''))
           order by s.last_seen_at desc, s.device_id), '[]'::json)
    from public.device_sessions s
   where s.user_id = p_user
     and s.last_seen_at > now() - private.setting_seconds('device_session_ttl_seconds', 300)
$$;

-- The verdict object {"status": "granted" | "blocked", "active": [...]} for one device: its
-- session is refreshed when it has one, opened when the limit leaves room, refused otherwise.
create function private.device_verdict(p_user uuid, p_device_id text, p_platform text, p_os text,
                                       p_playing boolean)
returns json
language plpgsql volatile
set search_path = ''
as $$
declare
  v_status text := 'granted';
begin
  if coalesce(p_device_id, '') = '' then
    raise exception 'a device id is required' using errcode = '22023';
  end if;
  perform private.lock_user_devices(p_user);

  delete from public.device_sessions s
   where s.user_id = p_user
     and s.last_seen_at <= now() - private.setting_seconds('device_session_ttl_seconds', 300);

  update public.device_sessions s
     set last_seen_at = now(),
         platform = coalesce(p_platform, s.platform),
         os = coalesce(p_os, s.os),
         is_playing = coalesce(p_playing, s.is_playing)
   where s.user_id = p_user and s.device_id = p_device_id;

  if not found then
    if private.config_flag('device_limit_enabled')
       and (select count(*) from public.device_sessions s where s.user_id = p_user)
           >= private.setting_int('device_limit_max_devices', 2) then
      v_status := 'blocked';
    else
      insert into public.device_sessions (user_id, device_id, platform, os, is_playing)
      values (p_user, p_device_id, coalesce(p_platform, 'mobile'), p_os, coalesce(p_playing, false));
      insert into public.device_online_events (user_id, device_id) values (p_user, p_device_id);
      delete from public.device_online_events e
       where e.user_id = p_user and e.created_at < now() - interval '1 day';
    end if;
  end if;

  return json_build_object('status', v_status, 'active', private.active_devices(p_user, p_device_id));
end
$$;

-- {"device": verdict}
create function public.report_watch_heartbeat(p_device_id text, p_platform text default null,
                                              p_playing boolean default false, p_os text default null)
returns json
language plpgsql volatile
security definer
set search_path = ''
as $$
begin
  return json_build_object('device',
                           private.device_verdict(private.require_uid(), p_device_id, p_platform, p_os, p_playing));
end
$$;

-- Ends another device's session and answers the caller's verdict, which the freed place may now
-- grant; within the cooldown after the previous end it answers {"status": "too_soon", "retry_at"}.
-- A target that is not one of the caller's devices in use ends nothing.
create function public.end_device_session(p_device_id text, p_platform text default null,
                                          p_target_device_id text default null, p_os text default null)
returns json
language plpgsql volatile
security definer
set search_path = ''
as $$
declare
  v_user uuid := private.require_uid();
  v_retry_at timestamptz;
begin
  perform private.lock_user_devices(v_user);
  if p_target_device_id is distinct from p_device_id and private.device_in_use(v_user, p_target_device_id) then
    select e.ended_at + private.setting_seconds('device_end_cooldown_seconds', 120) into v_retry_at
      from private.device_session_ends e where e.user_id = v_user;
    if v_retry_at > now() then
      return json_build_object('status', 'too_soon', 'retry_at', v_retry_at);
    end if;
    delete from public.device_sessions s where s.user_id = v_user and s.device_id = p_target_device_id;
    insert into private.device_session_ends (user_id, ended_at) values (v_user, now())
    on conflict (user_id) do update set ended_at = excluded.ended_at;
  end if;
  return private.device_verdict(v_user, p_device_id, p_platform, p_os, null);
end
$$;

call private.expose_function('report_watch_heartbeat', 'authenticated');
call private.expose_function('end_device_session', 'authenticated');
