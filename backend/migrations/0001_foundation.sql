-- Foundations for the later migrations: a schema the REST interface never exposes, the
-- backend's own tunables, and the helpers every procedure uses to learn who is calling.
--
-- Conventions of all migrations:
-- - Procedures run as their owner (security definer) with an empty search path and name every
--   object with its schema; they take the caller from the session (auth.uid()), never from an
--   argument.
-- - The platform grants every new table and function in "public" to anon and authenticated; each
--   migration takes those grants back and gives only what the program uses.

create schema private;
revoke all on schema private from public;

-- Knobs of the server-side rules; change a row to retune a deployment.
create table private.settings (
  key text primary key,
  value jsonb not null
);

insert into private.settings (key, value) values
  ('device_limit_max_devices', '2'),        -- devices of one user in use at the same time
  ('device_session_ttl_seconds', '300'),    -- a device without a heartbeat for this long is no longer in use
  ('device_end_cooldown_seconds', '120'),   -- least time between two ended sessions of one user
  ('remote_play_command_ttl_seconds', '60'),
  ('remote_play_sends_per_minute', '10'),
  ('deletion_code_ttl_seconds', '900'),
  ('deletion_code_resend_seconds', '60'),
  ('deletion_code_max_attempts', '5'),
  ('deletion_proof_ttl_seconds', '300');

create function private.setting_int(p_key text, p_default integer)
returns integer
language sql stable
set search_path = ''
as $$
  select coalesce((select (s.value #>> '{}')::integer from private.settings s where s.key = p_key), p_default)
$$;

create function private.setting_seconds(p_key text, p_default integer)
returns interval
language sql stable
set search_path = ''
as $$
  select make_interval(secs => private.setting_int(p_key, p_default))
$$;

-- The signed-in caller; anonymous calls are refused with the privilege error the program maps.
create function private.require_uid()
returns uuid
language plpgsql stable
set search_path = ''
as $$
declare
  v_uid uuid := auth.uid();
begin
  if v_uid is null then
    raise exception 'sign-in required' using errcode = '42501';
  end if;
  return v_uid;
end
$$;

-- A timestamp from text written by people (configuration rows); unreadable text is no time.
create function private.try_timestamptz(p_text text)
returns timestamptz
language plpgsql immutable
set search_path = ''
as $$
begin
  return p_text::timestamptz;
exception when others then
  return null;
end
$$;

-- Owner-only access for a table with a "user_id" column: row-level security on, the platform's
-- blanket grants taken back, the given privileges granted to signed-in users, and one policy
-- that limits every command to the caller's rows.
create procedure private.guard_owned_table(p_table regclass, p_privileges text)
language plpgsql
set search_path = ''
as $$
begin
  execute format('alter table %s enable row level security', p_table);
  execute format('revoke all on table %s from anon, authenticated', p_table);
  if p_privileges <> '' then
    execute format('grant %s on table %s to authenticated', p_privileges, p_table);
  end if;
  execute format(
    'create policy owner_rows on %s for all to authenticated '
    'using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()))', p_table);
end
$$;

-- Execute rights of a public procedure (every overload of the name): only the given roles.
create procedure private.expose_function(p_name text, p_roles text)
language plpgsql
set search_path = ''
as $$
declare
  v_fn regprocedure;
begin
  for v_fn in
    select p.oid::regprocedure from pg_catalog.pg_proc p
    where p.pronamespace = 'public'::regnamespace and p.proname = p_name
  loop
    execute format('revoke all on function %s from public, anon, authenticated', v_fn);
    execute format('grant execute on function %s to %s', v_fn, p_roles);
  end loop;
  if v_fn is null then
    raise exception 'no function public.%', p_name;
  end if;
end
$$;
