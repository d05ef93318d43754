-- Size caps on what users write, and a pace for support requests. Nothing bounded the text a
-- client may store: a play-on-TV payload of megabytes went to the TV, account names, passwords
-- and a device's os of megabytes were kept, and a thousand support messages went in at once.
--
-- The caps are checks on the columns, for new and changed rows (rows stored before keep their
-- values until they change); the play-on-TV payload is refused as "invalid_payload" over its cap.
-- Support messages and tickets of one user have a pace; past it an insert is refused with
-- SQLSTATE PT429, which the REST interface answers as 429.

insert into private.settings (key, value) values
  ('remote_play_payload_max_bytes', '4096'),
  ('support_messages_per_minute', '10'),
  ('support_messages_per_day', '200'),
  ('support_tickets_per_day', '10');

alter table public.accounts
  add constraint accounts_text_sizes check (
    char_length(name) <= 200 and char_length(username) <= 512 and char_length(password) <= 512
    and char_length(url) <= 2048 and char_length(source_type) <= 32) not valid;

alter table public.device_sessions
  add constraint device_sessions_text_sizes check (
    char_length(device_id) <= 200 and char_length(platform) <= 32 and char_length(coalesce(os, '')) <= 200
    and char_length(coalesce(auth_session_id, '')) <= 200) not valid;
alter table public.device_online_events
  add constraint device_online_events_text_sizes check (char_length(device_id) <= 200) not valid;

alter table public.remote_play_commands
  add constraint remote_play_commands_sizes check (
    char_length(source_device_id) <= 200 and char_length(target_device_id) <= 200
    and octet_length(payload::text) <= 4096 and char_length(coalesce(failure_reason, '')) <= 1000) not valid;

alter table public.favorites
  add constraint favorites_text_sizes check (
    char_length(account_id) <= 200 and char_length(stream_id) <= 200 and char_length(stream_type) <= 32) not valid;
alter table public.watch_later
  add constraint watch_later_text_sizes check (
    char_length(account_id) <= 200 and char_length(stream_id) <= 200 and char_length(stream_type) <= 32) not valid;
alter table public.continue_watching
  add constraint continue_watching_text_sizes check (
    char_length(account_id) <= 200 and char_length(stream_id) <= 200 and char_length(stream_type) <= 32
    and char_length(coalesce(series_id, '')) <= 200) not valid;
alter table public.category_visibility
  add constraint category_visibility_text_sizes check (
    char_length(account_id) <= 200 and char_length(category_id) <= 200 and char_length(content_type) <= 32) not valid;

-- {"status": "sent", "id"} or {"status": "disabled" | "invalid_source" | "no_target" |
-- "invalid_payload" | "invalid_account" | "rate_limited", "id": null}
create or replace function public.send_remote_play(p_source_device_id text, p_target_device_id text, p_payload jsonb)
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
        or jsonb_typeof(p_payload -> 'stream_id') is distinct from 'string'
        or octet_length(p_payload::text) > private.setting_int('remote_play_payload_max_bytes', 4096) then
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

-- The pace of one user's support requests: messages they write (the team's answers are not
-- counted) and tickets they open. Serialised per user, so parallel inserts cannot pass together.
create function private.support_pace()
returns trigger
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_user uuid;
begin
  if tg_table_name = 'support_messages' then
    if new.sender_type <> 'user' then
      return new;
    end if;
    select t.user_id into v_user from public.support_tickets t where t.id = new.ticket_id;
  else
    v_user := new.user_id;
  end if;
  if v_user is null then
    return new;
  end if;
  perform pg_advisory_xact_lock(hashtextextended('brevlin.support:' || v_user::text, 0));
  if tg_table_name = 'support_messages' then
    if (select count(*) filter (where m.created_at > now() - interval '1 minute')
          >= private.setting_int('support_messages_per_minute', 10)
          or count(*) >= private.setting_int('support_messages_per_day', 200)
          from public.support_messages m join public.support_tickets t on t.id = m.ticket_id
         where t.user_id = v_user and m.sender_type = 'user' and m.created_at > now() - interval '1 day') then
      raise exception 'rate_limited' using errcode = 'PT429', detail = 'too many support messages';
    end if;
  elsif (select count(*) from public.support_tickets t
          where t.user_id = v_user and t.created_at > now() - interval '1 day')
        >= private.setting_int('support_tickets_per_day', 10) then
    raise exception 'rate_limited' using errcode = 'PT429', detail = 'too many support tickets';
  end if;
  return new;
end
$$;

create trigger pace before insert on public.support_messages
  for each row execute function private.support_pace();
create trigger pace before insert on public.support_tickets
  for each row execute function private.support_pace();
