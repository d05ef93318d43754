-- A device session belongs to the sign-in that opened it. The device id is the client's word; a
-- third machine that reported an in-use device's id was granted without taking a place and took
-- over that device's os and platform. Each session now keeps the auth session of the token that
-- opened it (the token's "session_id" claim, read here, never sent as an argument): the same
-- device id from another sign-in is another device, which needs a free place of its own. Rows from
-- before this migration have none and are bound by the next sign-in that reports them.

alter table public.device_sessions add column auth_session_id text;
alter table public.device_sessions drop constraint device_sessions_user_id_device_id_key;
alter table public.device_sessions
  add constraint device_sessions_user_device_auth_session unique nulls not distinct (user_id, device_id, auth_session_id);

-- The auth session of the request's token; none when the token carries no such claim.
create function private.auth_session_id()
returns text
language sql stable
set search_path = ''
as $$
  select nullif(nullif(current_setting('request.jwt.claims', true), '')::json ->> 'session_id', '')
$$;

create or replace function private.active_devices(p_user uuid, p_current text)
returns json
language sql stable
set search_path = ''
as $$
  select coalesce(json_agg(json_build_object(
           'device_id', s.device_id, 'platform', s.platform, 'os', s.os,
           'last_seen_at', s.last_seen_at,
           'is_current', s.device_id = coalesce(p_current, '')
                         and s.auth_session_id is not distinct from private.auth_session_id())
           order by s.last_seen_at desc, s.device_id), '[]'::json)
    from public.device_sessions s
   where s.user_id = p_user
     and s.last_seen_at > now() - private.setting_seconds('device_session_ttl_seconds', 300)
$$;

create or replace function private.device_verdict(p_user uuid, p_device_id text, p_platform text, p_os text,
                                                  p_playing boolean)
returns json
language plpgsql volatile
set search_path = ''
as $$
declare
  v_status text := 'granted';
  v_session text := private.auth_session_id();
begin
  if coalesce(p_device_id, '') = '' then
    raise exception 'a device id is required' using errcode = '22023';
  end if;
  perform private.lock_user_devices(p_user);

  delete from public.device_sessions s
   where s.user_id = p_user
     and s.last_seen_at <= now() - private.setting_seconds('device_session_ttl_seconds', 300);

  -- Only this sign-in's own session of the device (or one from before sessions were bound).
  update public.device_sessions s
     set last_seen_at = now(),
         platform = coalesce(p_platform, s.platform),
         os = coalesce(p_os, s.os),
         is_playing = coalesce(p_playing, s.is_playing),
         auth_session_id = v_session
   where s.id = (select t.id from public.device_sessions t
                  where t.user_id = p_user and t.device_id = p_device_id
                    and (t.auth_session_id is not distinct from v_session or t.auth_session_id is null)
                  order by t.auth_session_id is null, t.last_seen_at desc
                  limit 1);

  if not found then
    if private.config_flag('device_limit_enabled')
       and (select count(*) from public.device_sessions s where s.user_id = p_user)
           >= private.setting_int('device_limit_max_devices', 2) then
      v_status := 'blocked';
    else
      insert into public.device_sessions (user_id, device_id, platform, os, is_playing, auth_session_id)
      values (p_user, p_device_id, coalesce(p_platform, 'mobile'), p_os, coalesce(p_playing, false), v_session);
      insert into public.device_online_events (user_id, device_id) values (p_user, p_device_id);
      delete from public.device_online_events e
       where e.user_id = p_user and e.created_at < now() - interval '1 day';
    end if;
  end if;

  return json_build_object('status', v_status, 'active', private.active_devices(p_user, p_device_id));
end
$$;

-- As before, and the caller may also end a session that another sign-in of the same machine left
-- behind (its own device id under another auth session).
create or replace function public.end_device_session(p_device_id text, p_platform text default null,
                                                     p_target_device_id text default null, p_os text default null)
returns json
language plpgsql volatile
security definer
set search_path = ''
as $$
declare
  v_user uuid := private.require_uid();
  v_session text := private.auth_session_id();
  v_retry_at timestamptz;
begin
  perform private.lock_user_devices(v_user);
  if exists (select 1 from public.device_sessions s
              where s.user_id = v_user and s.device_id = p_target_device_id
                and s.last_seen_at > now() - private.setting_seconds('device_session_ttl_seconds', 300)
                and not (s.device_id = p_device_id and s.auth_session_id is not distinct from v_session)) then
    select e.ended_at + private.setting_seconds('device_end_cooldown_seconds', 120) into v_retry_at
      from private.device_session_ends e where e.user_id = v_user;
    if v_retry_at > now() then
      return json_build_object('status', 'too_soon', 'retry_at', v_retry_at);
    end if;
    delete from public.device_sessions s
     where s.user_id = v_user and s.device_id = p_target_device_id
       and not (s.device_id = p_device_id and s.auth_session_id is not distinct from v_session);
    insert into private.device_session_ends (user_id, ended_at) values (v_user, now())
    on conflict (user_id) do update set ended_at = excluded.ended_at;
  end if;
  return private.device_verdict(v_user, p_device_id, p_platform, p_os, null);
end
$$;

-- One entry per TV, its newest session.
create or replace function public.list_playback_targets()
returns json
language sql stable
security definer
set search_path = ''
as $$
  select coalesce(json_agg(json_build_object('device_id', t.device_id, 'last_seen_at', t.last_seen_at, 'os', t.os)
                           order by t.last_seen_at desc, t.device_id), '[]'::json)
    from (select distinct on (s.device_id) s.device_id, s.last_seen_at, s.os
            from public.device_sessions s
           where s.user_id = private.require_uid() and private.is_playback_target(s.user_id, s.device_id)
           order by s.device_id, s.last_seen_at desc) t
$$;
