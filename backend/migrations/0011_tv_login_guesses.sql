-- Guessing TV sign-in codes. A code is eight characters, but a user who could try codes without
-- limit would soon approve a stranger's pending code and bind that TV to their own account. So
-- each answer of "not_found" counts as a wrong guess of the caller, and past a few wrong guesses
-- in a window every decision is refused with "rate_limited" until the window has moved on.
--
-- A code the caller never decided reads as "not_found" once it has expired, like any code that
-- does not exist: "expired" would tell a guesser that the code was real.

insert into private.settings (key, value) values
  ('tv_login_max_wrong_guesses', '5'),      -- wrong codes one user may send in the window below
  ('tv_login_guess_window_seconds', '900');

create table private.tv_login_wrong_guesses (
  user_id uuid not null references auth.users (id) on delete cascade,
  guessed_at timestamptz not null default now()
);

create index tv_login_wrong_guesses_user on private.tv_login_wrong_guesses (user_id, guessed_at);

create or replace function private.decide_tv_login(p_user_code text, p_decision text)
returns text
language plpgsql volatile
set search_path = ''
as $$
declare
  v_user uuid := private.require_uid();
  v_code public.tv_login_codes;
  v_window interval := private.setting_seconds('tv_login_guess_window_seconds', 900);
begin
  -- One user's decisions one at a time, so parallel requests cannot outrun the count.
  perform pg_advisory_xact_lock(hashtextextended('brevlin.tv_login:' || v_user::text, 0));
  delete from private.tv_login_wrong_guesses g where g.user_id = v_user and g.guessed_at <= now() - v_window;
  if (select count(*) from private.tv_login_wrong_guesses g where g.user_id = v_user)
     >= private.setting_int('tv_login_max_wrong_guesses', 5) then
    return 'rate_limited';
  end if;

  select * into v_code from public.tv_login_codes c where c.user_code = p_user_code for update;
  if found and v_code.status = 'pending' and v_code.expires_at <= now() then
    update public.tv_login_codes c set status = 'expired' where c.id = v_code.id;
    v_code.status := 'expired';
  end if;
  if found and v_code.status = 'pending' then
    update public.tv_login_codes c
       set status = p_decision, user_id = v_user, decided_at = now()
     where c.id = v_code.id;
    return p_decision;
  end if;
  if found and v_code.user_id = v_user then
    return v_code.status;
  end if;
  insert into private.tv_login_wrong_guesses (user_id) values (v_user);
  return 'not_found';
end
$$;
