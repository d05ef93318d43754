-- Remote play: a device of the user queues a command for one of the user's TVs, the TV claims it
-- and reports the outcome. Both watch "remote_play_commands" in realtime. Clients only read the
-- table; the procedures write it, and only between devices that are the caller's own and in use.
-- A playback target is a device in use whose session reports the platform "tv".

create table public.remote_play_commands (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  source_device_id text not null,
  target_device_id text not null,
  payload jsonb not null,
  status text not null default 'pending'
    check (status in ('pending', 'received', 'started', 'failed', 'superseded', 'expired')),
  failure_reason text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create index remote_play_commands_target on public.remote_play_commands (user_id, target_device_id, status);
create index remote_play_commands_recent on public.remote_play_commands (user_id, created_at);

call private.guard_owned_table('public.remote_play_commands', 'select');

create function private.is_playback_target(p_user uuid, p_device_id text)
returns boolean
language sql stable
set search_path = ''
as $$
  select private.device_in_use(p_user, p_device_id)
     and exists (select 1 from public.device_sessions s
                  where s.user_id = p_user and s.device_id = p_device_id and s.platform = 'tv')
$$;

-- Pending commands that nobody claimed in time are expired before anything reads the queue.
create function private.expire_remote_play(p_user uuid)
returns void
language sql volatile
set search_path = ''
as $$
  update public.remote_play_commands c
     set status = 'expired', updated_at = now()
   where c.user_id = p_user and c.status = 'pending'
     and c.created_at <= now() - private.setting_seconds('remote_play_command_ttl_seconds', 60)
$$;

-- [{device_id, last_seen_at, os}], newest first
create function public.list_playback_targets()
returns json
language sql stable
security definer
set search_path = ''
as $$
  select coalesce(json_agg(json_build_object('device_id', s.device_id, 'last_seen_at', s.last_seen_at, 'os', s.os)
                           order by s.last_seen_at desc, s.device_id), '[]'::json)
    from public.device_sessions s
   where s.user_id = private.require_uid() and private.is_playback_target(s.user_id, s.device_id)
$$;

-- {"status": "sent", "id"} or {"status": "disabled" | "invalid_source" | "no_target" |
-- "invalid_payload" | "invalid_account" | "rate_limited", "id": null}
create function public.send_remote_play(p_source_device_id text, p_target_device_id text, p_payload jsonb)
returns json
language plpgsql volatile
security definer
set search_path = ''
as $$
declare
  v_user uuid := private.require_uid();
  v_id uuid;
  v_refusal text;
begin
  if not private.config_flag('remote_play_enabled') then
    v_refusal := 'disabled';
  elsif not private.device_in_use(v_user, p_source_device_id) then
    v_refusal := 'invalid_source';
  elsif p_target_device_id = p_source_device_id or not private.is_playback_target(v_user, p_target_device_id) then
    v_refusal := 'no_target';
  elsif jsonb_typeof(p_payload) is distinct from 'object'
        or coalesce(p_payload ->> 'type', '') not in ('movie', 'series', 'live')
        or jsonb_typeof(p_payload -> 'account_id') is distinct from 'string'
        or jsonb_typeof(p_payload -> 'stream_id') is distinct from 'string' then
    v_refusal := 'invalid_payload';
  elsif not exists (select 1 from public.accounts a
                     where a.user_id = v_user and a.id::text = p_payload ->> 'account_id') then
    v_refusal := 'invalid_account';
  elsif (select count(*) from public.remote_play_commands c
          where c.user_id = v_user and c.created_at > now() - interval '1 minute')
        >= private.setting_int('remote_play_sends_per_minute', 10) then
    v_refusal := 'rate_limited';
  end if;
  if v_refusal is not null then
    return json_build_object('status', v_refusal, 'id', null);
  end if;

  perform private.expire_remote_play(v_user);
  -- The newest command wins: an older one still waiting for the same TV will not be played.
  update public.remote_play_commands c
     set status = 'superseded', updated_at = now()
   where c.user_id = v_user and c.target_device_id = p_target_device_id and c.status = 'pending';
  insert into public.remote_play_commands (user_id, source_device_id, target_device_id, payload)
  values (v_user, p_source_device_id, p_target_device_id, p_payload)
  returning id into v_id;
  return json_build_object('status', 'sent', 'id', v_id);
end
$$;

-- {"status": "claimed", "id", "payload", "age_ms"} for the newest pending command addressed to the
-- device (or the one named by p_id), else {"status": "empty"}.
create function public.claim_remote_play(p_device_id text, p_id text default null)
returns json
language plpgsql volatile
security definer
set search_path = ''
as $$
declare
  v_user uuid := private.require_uid();
  v_command public.remote_play_commands;
begin
  perform private.expire_remote_play(v_user);
  select * into v_command from public.remote_play_commands c
   where c.user_id = v_user and c.target_device_id = p_device_id and c.status = 'pending'
     and (p_id is null or c.id::text = p_id)
   order by c.created_at desc
   limit 1
   for update skip locked;
  if not found then
    return json_build_object('status', 'empty');
  end if;
  update public.remote_play_commands c set status = 'received', updated_at = now() where c.id = v_command.id;
  return json_build_object('status', 'claimed', 'id', v_command.id, 'payload', v_command.payload,
                           'age_ms', floor(extract(epoch from now() - v_command.created_at) * 1000)::bigint);
end
$$;

-- {"status": "ok"} when the claimed command took the outcome; "invalid_status" for an outcome
-- other than "started" or "failed", "stale" for a command no longer claimed, "not_found".
create function public.ack_remote_play(p_device_id text, p_id text, p_status text, p_reason text default null)
returns json
language plpgsql volatile
security definer
set search_path = ''
as $$
declare
  v_user uuid := private.require_uid();
begin
  if p_status is null or p_status not in ('started', 'failed') then
    return json_build_object('status', 'invalid_status');
  end if;
  update public.remote_play_commands c
     set status = p_status,
         failure_reason = case when p_status = 'failed' then p_reason end,
         updated_at = now()
   where c.user_id = v_user and c.id::text = p_id and c.target_device_id = p_device_id and c.status = 'received';
  if found then
    return json_build_object('status', 'ok');
  end if;
  if exists (select 1 from public.remote_play_commands c
              where c.user_id = v_user and c.id::text = p_id and c.target_device_id = p_device_id) then
    return json_build_object('status', 'stale');
  end if;
  return json_build_object('status', 'not_found');
end
$$;

call private.expose_function('list_playback_targets', 'authenticated');
call private.expose_function('send_remote_play', 'authenticated');
call private.expose_function('claim_remote_play', 'authenticated');
call private.expose_function('ack_remote_play', 'authenticated');
